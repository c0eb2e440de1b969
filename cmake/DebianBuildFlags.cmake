# Compiler and linker flags of the Debian package build (debian/rules: dpkg-buildflags with all
# hardening, and debian/extra-hardening), for a build made by hand or in CI, so that its suite
# runs as the packages are built: cmake -C cmake/DebianBuildFlags.cmake -S . -B build ...
# A cache preload: sets the flags in the cache, replacing what a previous configure left there.
# As a script (cmake -P) it prints the C++ flags instead, for scripts/ship.sh to compare.
set(qvparse_compiler "$ENV{CC}")
if(NOT qvparse_compiler)
  set(qvparse_compiler cc)
endif()
execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/../debian/extra-hardening" "${qvparse_compiler}"
  OUTPUT_VARIABLE qvparse_extra OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE qvparse_rc)
if(NOT qvparse_rc EQUAL 0)
  message(FATAL_ERROR "debian/extra-hardening failed (dpkg-buildflags comes with dpkg-dev)")
endif()
set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
set(ENV{DEB_CFLAGS_MAINT_APPEND} "${qvparse_extra}")
set(ENV{DEB_CXXFLAGS_MAINT_APPEND} "${qvparse_extra}")
foreach(qvparse_kind CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
  execute_process(COMMAND dpkg-buildflags --get ${qvparse_kind}
    OUTPUT_VARIABLE qvparse_${qvparse_kind} OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE qvparse_rc)
  if(NOT qvparse_rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${qvparse_kind} failed")
  endif()
endforeach()
# As debhelper's CMake build passes them: the preprocessor's flags with both compilers'.
if(CMAKE_SCRIPT_MODE_FILE)
  message("${qvparse_CXXFLAGS} ${qvparse_CPPFLAGS}")
  return()
endif()
set(CMAKE_C_FLAGS "${qvparse_CFLAGS} ${qvparse_CPPFLAGS}" CACHE STRING "Debian's C flags" FORCE)
set(CMAKE_CXX_FLAGS "${qvparse_CXXFLAGS} ${qvparse_CPPFLAGS}" CACHE STRING "Debian's C++ flags" FORCE)
foreach(qvparse_kind EXE SHARED MODULE)
  set(CMAKE_${qvparse_kind}_LINKER_FLAGS "${qvparse_LDFLAGS}" CACHE STRING "Debian's linker flags" FORCE)
endforeach()
