# qvparse_find_header_package(): finds a header-only Debian package (nlohmann-json, CLI11) as
# its imported target; a cross build falls back to a private copy of the build machine's headers.
#
#   qvparse_find_header_package(<Package> <version> <imported target> <header> <apt package>)
#
# The cross toolchain searches only its own root, where Debian puts no headers. The host's
# /usr/include cannot go on the include path (its C library headers would shadow the
# target's), so the package's header folder is copied into a folder of its own.
function(qvparse_find_header_package package version target header apt_package)
  find_package(${package} ${version} QUIET)
  if(NOT ${package}_FOUND AND NOT TARGET ${target} AND CMAKE_CROSSCOMPILING)
    string(TOUPPER "${package}" upper)
    find_path(QVPARSEXML_HOST_${upper} "${header}" NO_CMAKE_FIND_ROOT_PATH
              DOC "Folder holding the build machine's ${header}")
    if(QVPARSEXML_HOST_${upper})
      get_filename_component(top "${header}" DIRECTORY)
      set(copy "${CMAKE_BINARY_DIR}/host-headers")
      file(COPY "${QVPARSEXML_HOST_${upper}}/${top}" DESTINATION "${copy}")
      add_library(${target} INTERFACE IMPORTED GLOBAL)
      set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${copy}")
    endif()
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${package} ${version} not found: install Debian's ${apt_package} (scripts/deps.sh does)")
  endif()
endfunction()
