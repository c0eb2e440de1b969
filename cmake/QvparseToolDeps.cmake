# Decides whether the checker evtcus is built, and finds the header-only libraries it needs
# (nlohmann-json, CLI11) as imported targets. The library itself never needs either.
#
#   qvparse_tools_wanted(<out-var>)   TRUE when evtcus is to be built; with
#                                     QVPARSEXML_BUILD_TOOLS=ON a missing library is an error,
#                                     with AUTO the checker is skipped and the status says why

include_guard(GLOBAL)

# A header-only package: its CMake package natively; in a cross build, whose toolchain
# searches only the target's root (where Debian puts no headers), the build machine's copy.
# The host's /usr/include cannot go on the include path (its C library headers would shadow
# the target's), so the headers are copied into a folder of their own.
function(qvparse_find_header_only package target header_dir probe)
  if(TARGET ${target})
    return()
  endif()
  find_package(${package} QUIET)
  if(TARGET ${target} OR NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  find_path(QVPARSEXML_HOST_${package} "${header_dir}/${probe}" NO_CMAKE_FIND_ROOT_PATH
            DOC "Folder holding the build machine's ${header_dir}/${probe}")
  if(NOT QVPARSEXML_HOST_${package})
    return()
  endif()
  set(copy "${CMAKE_BINARY_DIR}/host-headers/${package}")
  file(COPY "${QVPARSEXML_HOST_${package}}/${header_dir}" DESTINATION "${copy}")
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${copy}")
endfunction()

function(qvparse_tools_wanted out)
  set(${out} FALSE PARENT_SCOPE)
  string(TOUPPER "${QVPARSEXML_BUILD_TOOLS}" mode)
  if(NOT mode STREQUAL "AUTO" AND NOT QVPARSEXML_BUILD_TOOLS)
    message(STATUS "evtcus: not built (QVPARSEXML_BUILD_TOOLS=${QVPARSEXML_BUILD_TOOLS})")
    return()
  endif()
  qvparse_find_header_only(nlohmann_json nlohmann_json::nlohmann_json nlohmann json.hpp)
  qvparse_find_header_only(CLI11 CLI11::CLI11 CLI CLI.hpp)
  set(missing "")
  if(NOT TARGET nlohmann_json::nlohmann_json)
    list(APPEND missing "nlohmann-json 3 (Debian: nlohmann-json3-dev)")
  endif()
  if(NOT TARGET CLI11::CLI11)
    list(APPEND missing "CLI11 (Debian: libcli11-dev)")
  endif()
  if(missing)
    list(JOIN missing ", " text)
    if(mode STREQUAL "AUTO")
      message(STATUS "evtcus: not built, missing ${text}; the library is built without it")
      return()
    endif()
    message(FATAL_ERROR "QVPARSEXML_BUILD_TOOLS=${QVPARSEXML_BUILD_TOOLS} but evtcus needs ${text}")
  endif()
  message(STATUS "evtcus: built")
  set(${out} TRUE PARENT_SCOPE)
endfunction()
