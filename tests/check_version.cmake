# Fails unless every place that names the release names the header's MAJOR.MINOR.PATCH: the
# Debian changelog, CHANGELOG.md's latest release, the pkg-config file, the CMake package's
# version file, the zip folder README.md names and `evtcus --version` (whose DLL version strings must spell the same numbers).
# Run with -DSOURCE=<source tree> -DBINARY=<build tree> [-DEVTCUS=<evtcus>].
include("${SOURCE}/cmake/QvparseVersion.cmake")
set(failures "")
function(expect what found)
  if(NOT found STREQUAL QVPARSEXML_VERSION)
    set(failures "${failures}\n  ${what} says '${found}', the header ${QVPARSEXML_VERSION}" PARENT_SCOPE)
  endif()
endfunction()

file(STRINGS "${SOURCE}/debian/changelog" line LIMIT_COUNT 1)
string(REGEX REPLACE "^qvparsexml \\(([^)]*)\\).*" "\\1" debian "${line}")
expect("debian/changelog" "${debian}")

file(STRINGS "${SOURCE}/CHANGELOG.md" releases REGEX "^## \\[[0-9]")
list(GET releases 0 latest)
string(REGEX REPLACE "^## \\[([^]]*)\\].*" "\\1" latest "${latest}")
expect("CHANGELOG.md's latest release" "${latest}")

file(STRINGS "${BINARY}/qvparseXML.pc" pc REGEX "^Version: ")
string(REGEX REPLACE "^Version: " "" pc "${pc}")
expect("qvparseXML.pc" "${pc}")

file(STRINGS "${BINARY}/qvparseXMLConfigVersion.cmake" config REGEX "^set\\(PACKAGE_VERSION \"[^$]")
string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" config "${config}")
expect("qvparseXMLConfigVersion.cmake" "${config}")

# The zip's folder, as README.md names it in its linking examples.
file(STRINGS "${SOURCE}/README.md" zip_folders REGEX "qvparseXML-[0-9.]+-win64")
foreach(line IN LISTS zip_folders)
  string(REGEX MATCHALL "qvparseXML-[0-9.]+-win64" names "${line}")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "qvparseXML-([0-9.]+)-win64" "\\1" named "${name}")
    expect("README.md's zip folder ${name}" "${named}")
  endforeach()
endforeach()

if(EVTCUS)
  execute_process(COMMAND "${EVTCUS}" --version OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  string(REGEX MATCH "^evtcus ([^ ]+) \\(qvparseXML; DLL version strings ([^)]+)\\)" matched "${out}")
  expect("evtcus --version" "${CMAKE_MATCH_1}")
  if(NOT CMAKE_MATCH_2 STREQUAL QVPARSEXML_VERSION_TEXT)
    set(failures "${failures}\n  evtcus --version shows the DLL's strings as '${CMAKE_MATCH_2}'")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "the release is named differently:${failures}")
endif()
message(STATUS "release ${QVPARSEXML_VERSION} everywhere (DLL version strings ${QVPARSEXML_VERSION_TEXT})")
