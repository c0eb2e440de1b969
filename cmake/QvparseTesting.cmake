# GoogleTest for the suite on either platform: Debian's package natively, its sources built
# with the cross compiler for Windows, where every program runs under Wine as one test.
#
#   qvparse_find_gtest()                  GTest::gtest and GTest::gtest_main for the target
#   qvparse_add_gtest(<exe> [DLLS <shared targets>...] [NAME <test>] [TIMEOUT <s>] [ARGS <args>...])
#                                         registers a GoogleTest program with CTest; NAME,
#                                         TIMEOUT and ARGS apply to the one test under Wine;
#                                         natively the program joins the global property
#                                         QVPARSE_GTEST_PROGRAMS

include_guard(GLOBAL)

# ---- GoogleTest ---------------------------------------------------------------------------
macro(qvparse_find_gtest)
  if(CMAKE_CROSSCOMPILING)
    # No GoogleTest for the target is packaged: build Debian's sources with our compiler.
    # On MinGW it uses Windows threads by itself.
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory("${QVPARSEXML_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest"
                     EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endmacro()

# Under Wine each process costs seconds, so a program is one CTest test and is never run at
# build time to list its cases; natively every case is its own test.
function(qvparse_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;TIMEOUT" "DLLS;ARGS")
  if(CMAKE_CROSSCOMPILING)
    if(NOT arg_NAME)
      set(arg_NAME ${target})
    endif()
    if(NOT arg_TIMEOUT)
      set(arg_TIMEOUT 300)
    endif()
    add_test(NAME ${arg_NAME} COMMAND ${target} --gtest_brief=1 ${arg_ARGS})
    # Windows finds DLLs beside the program or on WINEPATH. Forward slashes keep the
    # ';' separators free of backslashes, which CMake would read as escapes.
    set(dirs "")
    qvparse_find_libxml2_dll()
    if(QVPARSEXML_LIBXML2_DLL)
      get_filename_component(dir "${QVPARSEXML_LIBXML2_DLL}" DIRECTORY)
      list(APPEND dirs "Z:${dir}")
    endif()
    foreach(dll IN LISTS arg_DLLS)
      list(APPEND dirs "Z:$<TARGET_FILE_DIR:${dll}>")
    endforeach()
    list(JOIN dirs "\\;" winepath)
    set_tests_properties(${arg_NAME} PROPERTIES
      ENVIRONMENT "${QVPARSEXML_WINE_ENV};WINEPATH=${winepath}"
      TIMEOUT ${arg_TIMEOUT})
  else()
    # A case's CTest name is its GoogleTest name, without the printed parameter after it.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
    set_property(GLOBAL APPEND PROPERTY QVPARSE_GTEST_PROGRAMS ${target})
  endif()
endfunction()

