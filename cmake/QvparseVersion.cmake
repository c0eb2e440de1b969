# Reads qvparseXML's version from include/qvparseXML_version.h, so that CMake, the code and the
# Windows version resource share one set of numbers. Only reads: never writes the header.
#
#   include(cmake/QvparseVersion.cmake)          before project()
#   project(qvparseXML VERSION ${QVPARSEXML_VERSION} ...)
#
# QVPARSEXML_VERSION is MAJOR.MINOR.PATCH, the one version of every package, file name and
# program; QVPARSEXML_VERSION_BUILD is the fourth number of the DLL's version resource only.
# The configure fails when the header's text form (QVPARSEXML_VERSION_TEXT, "1.00-00") no
# longer spells the same numbers.

set(qvparse_version_header "${CMAKE_CURRENT_LIST_DIR}/../include/qvparseXML_version.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${qvparse_version_header}")
file(STRINGS "${qvparse_version_header}" qvparse_version_lines
     REGEX "^#define QVPARSEXML_VERSION_(MAJOR|MINOR|PATCH|BUILD|TEXT) ")
foreach(part MAJOR MINOR PATCH BUILD TEXT)
  set(value "")
  foreach(line IN LISTS qvparse_version_lines)
    if(line MATCHES "^#define QVPARSEXML_VERSION_${part} +\"?([0-9.-]+)\"?")
      set(value "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(value STREQUAL "")
    message(FATAL_ERROR "${qvparse_version_header} defines no QVPARSEXML_VERSION_${part}")
  endif()
  set(QVPARSEXML_VERSION_${part} "${value}")
endforeach()
set(QVPARSEXML_VERSION "${QVPARSEXML_VERSION_MAJOR}.${QVPARSEXML_VERSION_MINOR}.${QVPARSEXML_VERSION_PATCH}")

# The text form: major, two-digit minor, two-digit patch.
function(qvparse_two_digits number out)
  if(number LESS 10)
    set(number "0${number}")
  endif()
  set(${out} "${number}" PARENT_SCOPE)
endfunction()
qvparse_two_digits(${QVPARSEXML_VERSION_MINOR} qvparse_minor)
qvparse_two_digits(${QVPARSEXML_VERSION_PATCH} qvparse_patch)
set(qvparse_text "${QVPARSEXML_VERSION_MAJOR}.${qvparse_minor}-${qvparse_patch}")
if(NOT QVPARSEXML_VERSION_TEXT STREQUAL qvparse_text)
  message(FATAL_ERROR "${qvparse_version_header}: QVPARSEXML_VERSION_TEXT is \"${QVPARSEXML_VERSION_TEXT}\", "
                      "but the numbers give \"${qvparse_text}\"")
endif()
unset(qvparse_text)
unset(qvparse_minor)
unset(qvparse_patch)
unset(qvparse_version_header)
unset(qvparse_version_lines)
