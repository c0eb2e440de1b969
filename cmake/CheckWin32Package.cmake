# Checks the Windows zip that cpack made: the files an agent's installer takes from it, and
# the checker run from the unpacked zip alone. Reads the zip; writes only below WORK.
#
# cmake -DZIP=<file.zip> -DWORK=<empty folder> -DSOURCE=<source tree> [-DWINE=<wine64>]
#       -P CheckWin32Package.cmake
# Without WINE the checker is not run (a Windows host runs it directly).
cmake_minimum_required(VERSION 3.20)

# Below the zip's one top-level folder.
set(required
  bin/qvparseXML.dll
  bin/libxml2.dll
  bin/evtcus.exe
  lib/libqvparseXML.dll.a
  lib/qvparseXML.def
  include/qvparseXML.h
  share/qvparseXML/event_TALVO.rng)
# bin/ is what lands in the agent's program folder: nothing else may come along (a test
# program, a MinGW run-time DLL, libxml2's own tools).
set(allowed_in_bin bin/qvparseXML.dll bin/libxml2.dll bin/evtcus.exe)

if(NOT ZIP OR NOT WORK OR NOT SOURCE)
  message(FATAL_ERROR "usage: cmake -DZIP=<zip> -DWORK=<folder> -DSOURCE=<source tree> [-DWINE=<wine64>] -P CheckWin32Package.cmake")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${ZIP}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list ${ZIP}: ${err}")
endif()
string(REPLACE "\n" ";" entries "${listing}")

set(failures "")
set(tops "")
set(files "")
foreach(entry IN LISTS entries)
  if(entry STREQUAL "" OR entry MATCHES "/$")
    continue()
  endif()
  if(NOT entry MATCHES "^([^/]+)/(.+)$")
    list(APPEND failures "${entry} lies outside the top-level folder")
    continue()
  endif()
  list(APPEND tops "${CMAKE_MATCH_1}")
  list(APPEND files "${CMAKE_MATCH_2}")
endforeach()
list(REMOVE_DUPLICATES tops)
list(LENGTH tops top_count)
if(NOT top_count EQUAL 1)
  list(APPEND failures "expected one top-level folder, found [${tops}]")
endif()
foreach(file IN LISTS required)
  if(NOT file IN_LIST files)
    list(APPEND failures "missing ${file}")
  endif()
endforeach()
foreach(file IN LISTS files)
  if(file MATCHES "^bin/" AND NOT file IN_LIST allowed_in_bin)
    list(APPEND failures "unexpected ${file}")
  endif()
endforeach()

# The zip unpacked on a machine with nothing else: the checker must find every DLL it
# needs beside itself, so Wine is given no search path of the build's, and, given no
# --schema, the schema the zip installs beside it (or the machine setting's, when that
# names a readable one).
if(NOT failures AND WINE)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${ZIP}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${ZIP}")
  endif()
  set(root "${WORK}/${tops}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=WINEPATH
            "${WINE}" bin/evtcus.exe check "${SOURCE}/examples/complete.xml"
    WORKING_DIRECTORY "${root}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND failures "bin/evtcus.exe check examples/complete.xml, run from the unpacked zip, exited ${rc}:\n${out}${err}")
  endif()
endif()

if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "${ZIP}:\n  ${text}")
endif()
list(LENGTH files file_count)
message(STATUS "${ZIP}: ${file_count} files, all that ships present")
