# Finds Wine's 64-bit loader into QVPARSEXML_WINE64: Debian's wine64 package puts it in
# Wine's library folder, not on PATH. wine64 is preferred over a 32/64-bit wrapper named
# wine; -DQVPARSEXML_WINE64=... overrides. The toolchain file includes this; scripts run it
# with `cmake -P cmake/Wine64.cmake`, which prints the path (nothing when there is none).
find_program(QVPARSEXML_WINE64
  NAMES wine64 wine
  PATHS /usr/lib/wine /usr/lib64/wine /usr/lib/x86_64-linux-gnu/wine /usr/libexec/wine
        /opt/wine-stable/bin /opt/wine-devel/bin
  NO_CMAKE_FIND_ROOT_PATH
  DOC "Wine's 64-bit loader")

if(CMAKE_SCRIPT_MODE_FILE)
  if(QVPARSEXML_WINE64)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${QVPARSEXML_WINE64}")
  endif()
endif()
