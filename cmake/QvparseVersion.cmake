# Reads qvparseXML's version from include/qvparseXML_version.h, so that CMake, the code and the Windows
# version resource share one set of numbers. Only reads: never writes the header.
#
#   include(cmake/QvparseVersion.cmake)          before project()
#   project(qvparseXML VERSION ${QVPARSEXML_VERSION} ...)

set(qvparse_version_header "${CMAKE_CURRENT_LIST_DIR}/../include/qvparseXML_version.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${qvparse_version_header}")
file(STRINGS "${qvparse_version_header}" qvparse_version_lines
     REGEX "^#define QVPARSEXML_VERSION_(MAJOR|MINOR|PATCH|BUILD) ")
set(QVPARSEXML_VERSION "")
foreach(part MAJOR MINOR PATCH BUILD)
  set(value "")
  foreach(line IN LISTS qvparse_version_lines)
    if(line MATCHES "^#define QVPARSEXML_VERSION_${part} +([0-9]+)")
      set(value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(value STREQUAL "")
    message(FATAL_ERROR "${qvparse_version_header} defines no QVPARSEXML_VERSION_${part}")
  endif()
  set(QVPARSEXML_VERSION_${part} "${value}")
endforeach()
# project(VERSION) takes at most four parts; major.minor.patch.build as the resource has them.
set(QVPARSEXML_VERSION
    "${QVPARSEXML_VERSION_MAJOR}.${QVPARSEXML_VERSION_MINOR}.${QVPARSEXML_VERSION_PATCH}.${QVPARSEXML_VERSION_BUILD}")
unset(qvparse_version_header)
unset(qvparse_version_lines)
