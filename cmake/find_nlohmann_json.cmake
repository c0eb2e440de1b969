# Finds nlohmann-json (Debian's nlohmann-json3-dev) as nlohmann_json::nlohmann_json.
# Header-only, so a cross build may use the build machine's copy, but never its include folder.
find_package(nlohmann_json 3 QUIET)
if(NOT nlohmann_json_FOUND AND CMAKE_CROSSCOMPILING)
  # The cross toolchain searches only its own root, where Debian puts no headers. The
  # host's /usr/include cannot go on the include path (its C library headers would shadow
  # the target's), so the headers are copied into a folder of their own.
  find_path(QVPARSEXML_HOST_NLOHMANN_JSON nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH
            DOC "Folder holding the build machine's nlohmann/json.hpp")
  if(QVPARSEXML_HOST_NLOHMANN_JSON)
    set(qvparse_json_copy "${CMAKE_BINARY_DIR}/host-headers")
    file(COPY "${QVPARSEXML_HOST_NLOHMANN_JSON}/nlohmann" DESTINATION "${qvparse_json_copy}")
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES "${qvparse_json_copy}")
    set(nlohmann_json_FOUND TRUE)
  endif()
endif()
if(NOT nlohmann_json_FOUND)
  message(FATAL_ERROR "nlohmann-json 3 not found: install Debian's nlohmann-json3-dev (scripts/deps.sh does)")
endif()
