# Finds CLI11 (Debian's libcli11-dev), the checker's command-line parser, as CLI11::CLI11.
# Header-only, so a cross build may use the build machine's copy, but never its include folder.
include(${CMAKE_CURRENT_LIST_DIR}/find_header_package.cmake)
qvparse_find_header_package(CLI11 2 CLI11::CLI11 CLI/CLI.hpp libcli11-dev)
