# Finds nlohmann-json (Debian's nlohmann-json3-dev) as nlohmann_json::nlohmann_json.
# Header-only, so a cross build may use the build machine's copy, but never its include folder.
include(${CMAKE_CURRENT_LIST_DIR}/find_header_package.cmake)
qvparse_find_header_package(nlohmann_json 3 nlohmann_json::nlohmann_json nlohmann/json.hpp nlohmann-json3-dev)
