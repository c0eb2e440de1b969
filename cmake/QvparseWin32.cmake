# What the Windows build adds to the portable one: DllMain, export table, version resource,
# the Wine settings for tests.
# Never decides which of the library's sources are compiled: the caller's target lists stay the caller's.
#
#   include(QvparseWin32)                 after project() and find_package(LibXml2)
#   qvparse_win32_dll(<shared target>)    turns the shared library into qvparseXML.dll
#   qvparse_win32_beside_dll(<exe> <shared target>)
#                                         builds a program into the DLL's folder
#   qvparse_win32_ship_stripped(<target> <component>)
#                                         installs the binary stripped, its DWARF apart in
#                                         <file>.debug (the debug component)
#   qvparse_win32_install_msvc_import_lib(<shared target>)
#                                         makes and installs qvparseXML.lib for MSVC's linker
#                                         (MinGW builds; an MSVC-style linker writes it)
#   qvparse_win32_install_libxml2_dll(<shared target>)
#                                         installs the copy of libxml2's DLL beside the DLL,
#                                         with QVPARSEXML_BUNDLE_LIBXML2 only
#   qvparse_add_dll_tables_check(<shared target>)
#                                         CTest test of the DLL's export and import tables

include_guard(GLOBAL)

set(QVPARSEXML_WIN32_DIR "${CMAKE_CURRENT_LIST_DIR}/../src/platform/win32")
get_filename_component(QVPARSEXML_WIN32_DIR "${QVPARSEXML_WIN32_DIR}" ABSOLUTE)
qvparse_option(QVPARSEXML_GTEST_SOURCE_DIR PATH "/usr/src/googletest"
  "GoogleTest sources to build when cross-compiling (Debian's googletest package)")

# MinGW (GCC, or clang for the GNU target) writes DWARF, which the installed binaries lose to
# their -debug files (qvparse_win32_ship_stripped); an MSVC-style toolchain (cl, clang-cl)
# writes PDB files and has none of MinGW's tools or flags.
if(NOT MSVC AND CMAKE_OBJCOPY)
  set(qvparse_win32_split_dwarf ON)
  # The zip is packed from a Release build: its -debug zip must have something to hold.
  # -g changes no generated code.
  add_compile_options("$<$<CONFIG:Release,MinSizeRel>:-g>")
else()
  set(qvparse_win32_split_dwarf OFF)
endif()

# ---- Wine ---------------------------------------------------------------------------------
# The Wine settings in force at configure time are handed to every test, so that ctest run
# from any shell uses the build tree's prefix. Without WINEPREFIX Wine would make one in the
# home folder, and gtest helpers that run programs at build time would do so too: refuse.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  if(NOT DEFINED ENV{WINEPREFIX})
    message(FATAL_ERROR "Export WINEPREFIX (a folder in the build tree), WINEDEBUG=-all and "
                        "WINEDLLOVERRIDES=mscoree,mshtml= before configuring; "
                        "scripts/windows-suite.sh does this.")
  endif()
  # A WINEDEBUG of the developer's own (for a trace) wins over the silent default.
  if(DEFINED ENV{WINEDEBUG})
    set(qvparse_winedebug "$ENV{WINEDEBUG}")
  else()
    set(qvparse_winedebug "-all")
  endif()
  set(QVPARSEXML_WINE_ENV
      "WINEPREFIX=$ENV{WINEPREFIX}"
      "WINEDEBUG=${qvparse_winedebug}"
      "WINEDLLOVERRIDES=mscoree,mshtml=")
  unset(qvparse_winedebug)
endif()

# libxml2's DLL, found beside the import library that find_package(LibXml2) found; sets
# QVPARSEXML_LIBXML2_DLL in the cache (NOTFOUND when libxml2 was linked statically).
function(qvparse_find_libxml2_dll)
  if(QVPARSEXML_LIBXML2_DLL OR NOT LIBXML2_LIBRARY)
    return()
  endif()
  get_filename_component(libdir "${LIBXML2_LIBRARY}" DIRECTORY)
  find_file(QVPARSEXML_LIBXML2_DLL NAMES libxml2.dll libxml2-2.dll
    HINTS "${libdir}/../bin" "${libdir}"
    DOC "libxml2's DLL, shipped beside qvparseXML.dll")
endfunction()

# ---- The DLL ------------------------------------------------------------------------------
function(qvparse_win32_dll target)
  target_sources(${target} PRIVATE
    "${QVPARSEXML_WIN32_DIR}/dllmain.cpp"
    "${QVPARSEXML_WIN32_DIR}/version.rc"
    "${QVPARSEXML_WIN32_DIR}/qvparseXML.def")
  # version.rc includes qvparseXML_version.h from include/.
  target_include_directories(${target} PRIVATE "${QVPARSEXML_WIN32_DIR}/../../../include")
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${qvparse_warnings}>")
  # qvparseXML.dll, not libqvparseXML.dll. MinGW's import library keeps its name,
  # libqvparseXML.dll.a (CMake links with -Wl,--out-implib for it); an MSVC-style linker
  # writes qvparseXML.lib.
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME qvparseXML
    PREFIX ""
    LINK_DEPENDS "${QVPARSEXML_WIN32_DIR}/qvparseXML.def")
  if(NOT MSVC)
    set_target_properties(${target} PROPERTIES IMPORT_PREFIX "lib")
    # The C and C++ run-times and winpthread go into the DLL, so that it needs only libxml2
    # and Windows. The toolchain file says so for every binary; this holds for any MinGW.
    target_link_options(${target} PRIVATE -static)
  endif()
  # libxml2's DLL lies beside ours in the build tree, so that programs built into this
  # folder (qvparse_win32_beside_dll) start without a search path. With MinGW the copy is
  # stripped, and that copy ships when the project bundles libxml2.
  qvparse_find_libxml2_dll()
  if(QVPARSEXML_LIBXML2_DLL)
    get_filename_component(name "${QVPARSEXML_LIBXML2_DLL}" NAME)
    if(qvparse_win32_split_dwarf)
      set(copy ${CMAKE_OBJCOPY} --strip-all)
    else()
      set(copy ${CMAKE_COMMAND} -E copy_if_different)
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${copy} "${QVPARSEXML_LIBXML2_DLL}" "$<TARGET_FILE_DIR:${target}>/${name}"
      VERBATIM)
  endif()
endfunction()

function(qvparse_win32_install_libxml2_dll target)
  if(NOT QVPARSEXML_BUNDLE_LIBXML2)
    return()
  endif()
  qvparse_find_libxml2_dll()
  if(NOT QVPARSEXML_LIBXML2_DLL)
    message(FATAL_ERROR "QVPARSEXML_BUNDLE_LIBXML2=ON, but no libxml2 DLL was found beside ${LIBXML2_LIBRARY}")
  endif()
  get_filename_component(name "${QVPARSEXML_LIBXML2_DLL}" NAME)
  install(FILES "$<TARGET_FILE_DIR:${target}>/${name}" DESTINATION bin COMPONENT runtime)
endfunction()

# Windows debuggers cannot read DWARF, so the installed binaries carry none: the debug
# information goes to <file>.debug (the debug component, installed beside the binary), and
# the installed copy is stripped and names that file in a debug link, for gdb (also under
# Wine). The build tree keeps its binaries whole. Call after the install rule of <target>.
function(qvparse_win32_ship_stripped target component)
  if(MSVC)
    # The debugger's PDB file goes to the debug component; the binary stays as linked.
    install(FILES "$<TARGET_PDB_FILE:${target}>" DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug OPTIONAL)
    return()
  endif()
  if(NOT qvparse_win32_split_dwarf)
    return()
  endif()
  set(debug "${CMAKE_BINARY_DIR}/debug/$<TARGET_FILE_NAME:${target}>.debug")
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/debug/${target}.debug.stamp"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/debug"
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug "$<TARGET_FILE:${target}>" "${debug}"
    COMMAND ${CMAKE_COMMAND} -E touch "${CMAKE_BINARY_DIR}/debug/${target}.debug.stamp"
    DEPENDS ${target}
    COMMENT "Keeping the debug information of ${target} apart"
    VERBATIM)
  add_custom_target(${target}_debug_file ALL DEPENDS "${CMAKE_BINARY_DIR}/debug/${target}.debug.stamp")
  install(FILES "${debug}" DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
  install(CODE "
    set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-all \"--add-gnu-debuglink=${debug}\" \"\${file}\"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"cannot strip \${file}\")
    endif()" COMPONENT ${component})
endfunction()

# qvparseXML.lib, the import library an MSVC linker takes, made from the .def that also
# gives the DLL its export table, so the two cannot disagree. LLVM's dlltool writes the
# short import format that MSVC's own tools write.
function(qvparse_win32_install_msvc_import_lib target)
  find_program(QVPARSEXML_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 NO_CMAKE_FIND_ROOT_PATH
               DOC "LLVM's dlltool, for the MSVC import library")
  if(NOT QVPARSEXML_DLLTOOL)
    # The package's CMake config then leaves MSVC-style consumers on libqvparseXML.dll.a,
    # which it finds in place of the missing qvparseXML.lib.
    message(STATUS "qvparseXML.lib: not made, llvm-dlltool not found (Debian: llvm; scripts/windows-deps.sh installs it)")
    return()
  endif()
  set(def "${QVPARSEXML_WIN32_DIR}/qvparseXML.def")
  set(lib "${CMAKE_BINARY_DIR}/qvparseXML.lib")
  add_custom_command(OUTPUT "${lib}"
    COMMAND "${QVPARSEXML_DLLTOOL}" -m i386:x86-64 -d "${def}" -D "$<TARGET_FILE_NAME:${target}>" -l "${lib}"
    DEPENDS "${def}"
    COMMENT "Making the MSVC import library qvparseXML.lib"
    VERBATIM)
  add_custom_target(${target}_msvc_import_lib ALL DEPENDS "${lib}")
  install(FILES "${lib}" DESTINATION lib COMPONENT dev)
endfunction()

# A program the package ships in bin/ beside the DLL is built beside it too, and so runs
# from the build tree as it will on site.
function(qvparse_win32_beside_dll target dll_target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "$<TARGET_FILE_DIR:${dll_target}>")
  # The copy of libxml2's DLL is made when the DLL is linked.
  add_dependencies(${target} ${dll_target})
endfunction()

# ---- The DLL's tables, read from the file -------------------------------------------------
# Runs on the build machine (objdump reads the file; nothing is loaded), so it costs no Wine.
function(qvparse_add_dll_tables_check target)
  if(NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "qvparse_add_dll_tables_check needs CMAKE_OBJDUMP (the toolchain sets it)")
  endif()
  add_test(NAME ${target}_pe_tables
    COMMAND ${CMAKE_COMMAND}
      -DOBJDUMP=${CMAKE_OBJDUMP}
      -DDLL=$<TARGET_FILE:${target}>
      -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckDllTables.cmake")
endfunction()
