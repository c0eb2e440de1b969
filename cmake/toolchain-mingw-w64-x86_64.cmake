# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX threads variant) and
# runs what it builds under Wine. Describes the toolchain only: never adds sources or targets.
#
# Use:  cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake \
#             -DCMAKE_PREFIX_PATH=<prefix of cross-built libxml2> ...
# Every prefix named in CMAKE_PREFIX_PATH is taken to hold Windows packages and becomes a
# search root, so find_package(LibXml2) finds the DLL's import library there and never the
# build machine's own libxml2.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QVPARSEXML_MINGW_TRIPLE x86_64-w64-mingw32)

# The -posix compilers, explicitly: the unsuffixed names follow whatever alternative the
# machine selected, and the win32 variant has no std::thread.
set(CMAKE_C_COMPILER   ${QVPARSEXML_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QVPARSEXML_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${QVPARSEXML_MINGW_TRIPLE}-windres)
set(CMAKE_AR           ${QVPARSEXML_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB       ${QVPARSEXML_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")
set(CMAKE_OBJDUMP      ${QVPARSEXML_MINGW_TRIPLE}-objdump CACHE FILEPATH "Object dumper")
set(CMAKE_OBJCOPY      ${QVPARSEXML_MINGW_TRIPLE}-objcopy CACHE FILEPATH "Object copier (strips, splits debug files)")

# pkg-config as the cross toolchain sees it (FindLibXml2 asks it for hints); the host's
# would report /usr/include/libxml2 of the build machine.
set(PKG_CONFIG_EXECUTABLE ${QVPARSEXML_MINGW_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for the target")

# Headers, libraries and packages come from the MinGW sysroot and from the prefixes the
# caller names; programs (windres, objdump, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QVPARSEXML_MINGW_TRIPLE})
foreach(qvparse_prefix IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH "${qvparse_prefix}")
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# What ships is a DLL beside libxml2's DLL and nothing else: the C and C++ run-times and
# winpthread go into each binary. -static makes the linker take libwinpthread.a (and
# libgcc, libstdc++) even for the -lpthread that the posix g++ driver adds itself;
# system DLLs are still reached through their import libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Wine's 64-bit loader runs the test programs (CTest and gtest helpers use this).
include("${CMAKE_CURRENT_LIST_DIR}/Wine64.cmake")
if(QVPARSEXML_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QVPARSEXML_WINE64}")
endif()
