# Checks the Windows zips that cpack made: the files an agent's installer takes from the
# package zip, binaries without debug sections that name their debug files, those files in
# the -debug zip, the checker run from the unpacked zip alone, and a C program linked through
# the MSVC import library. Reads the zips; writes only below WORK.
#
# cmake -DZIP=<file.zip> -DDEBUG_ZIP=<file-debug.zip> -DWORK=<empty folder> -DSOURCE=<source tree>
#       -DOBJDUMP=<objdump for PE> [-DWINE=<wine64> -DCLANG=<clang> -DRUNTIME_DIR=<libgcc's folder>]
#       -P CheckWin32Package.cmake
# Without WINE nothing is run (a Windows host runs the programs directly).
cmake_minimum_required(VERSION 3.20)

# Below the zip's one top-level folder.
set(required
  README.txt
  LICENSE.txt
  THIRD-PARTY-NOTICES.txt
  bin/qvparseXML.dll
  bin/libxml2.dll
  bin/evtcus.exe
  lib/qvparseXML.lib
  lib/libqvparseXML.dll.a
  lib/qvparseXML.def
  include/qvparseXML.h
  include/qvparseXML_version.h
  share/qvparseXML/event_TALVO.rng)
# Our own binaries, which name a debug file in the -debug zip.
set(debug_linked bin/qvparseXML.dll bin/evtcus.exe)
# bin/ is what lands in the agent's program folder: nothing else may come along (a test
# program, a MinGW run-time DLL, libxml2's own tools).
set(allowed_in_bin bin/qvparseXML.dll bin/libxml2.dll bin/evtcus.exe)

if(NOT ZIP OR NOT DEBUG_ZIP OR NOT WORK OR NOT SOURCE OR NOT OBJDUMP)
  message(FATAL_ERROR "usage: cmake -DZIP=<zip> -DDEBUG_ZIP=<zip> -DWORK=<folder> -DSOURCE=<source tree> "
                      "-DOBJDUMP=<objdump> [-DWINE=<wine64> -DCLANG=<clang>] -P CheckWin32Package.cmake")
endif()
set(failures "")

# Sets <top> to the zip's one top-level folder and <files> to the files below it.
function(list_zip zip top files)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${zip}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot list ${zip}: ${err}")
  endif()
  string(REPLACE "\n" ";" entries "${listing}")
  set(tops "")
  set(below "")
  foreach(entry IN LISTS entries)
    if(entry STREQUAL "" OR entry MATCHES "/$")
      continue()
    endif()
    if(NOT entry MATCHES "^([^/]+)/(.+)$")
      list(APPEND failures "${zip}: ${entry} lies outside the top-level folder")
      continue()
    endif()
    list(APPEND tops "${CMAKE_MATCH_1}")
    list(APPEND below "${CMAKE_MATCH_2}")
  endforeach()
  list(REMOVE_DUPLICATES tops)
  list(LENGTH tops top_count)
  if(NOT top_count EQUAL 1)
    list(APPEND failures "${zip}: expected one top-level folder, found [${tops}]")
  endif()
  set(${top} "${tops}" PARENT_SCOPE)
  set(${files} "${below}" PARENT_SCOPE)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

function(unpack zip into)
  file(MAKE_DIRECTORY "${into}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}" WORKING_DIRECTORY "${into}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${zip}")
  endif()
endfunction()

list_zip("${ZIP}" top files)
list_zip("${DEBUG_ZIP}" debug_top debug_files)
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

foreach(file IN LISTS debug_linked)
  if(NOT "${file}.debug" IN_LIST debug_files)
    list(APPEND failures "the -debug zip lacks ${file}.debug")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
if(NOT failures)
  unpack("${ZIP}" "${WORK}")
  set(root "${WORK}/${top}")
  # Stripped: no DWARF sections (.debug_info and friends) in what ships.
  foreach(file bin/qvparseXML.dll bin/libxml2.dll bin/evtcus.exe)
    execute_process(COMMAND "${OBJDUMP}" -h "${root}/${file}" OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR sections MATCHES "[ \t]\\.debug_")
      list(APPEND failures "${file} carries debug sections")
    endif()
    if(file IN_LIST debug_linked AND NOT sections MATCHES "\\.gnu_debuglink")
      list(APPEND failures "${file} names no debug file (.gnu_debuglink)")
    endif()
  endforeach()
endif()

# The zip unpacked on a machine with nothing else: the checker must find every DLL it
# needs beside itself, so Wine is given no search path of the build's, and, given no
# --schema, the schema the zip installs beside it (or the machine setting's, when that
# names a readable one).
if(NOT failures AND WINE)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=WINEPATH
            "${WINE}" bin/evtcus.exe check "${SOURCE}/examples/complete.xml"
    WORKING_DIRECTORY "${root}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND failures "bin/evtcus.exe check examples/complete.xml, run from the unpacked zip, exited ${rc}:\n${out}${err}")
  endif()
endif()

# An integrator's C program linked through qvparseXML.lib, as an MSVC-style linker takes it
# (LLVM's lld in its MinGW mode reads the same import library), run in bin/ beside the DLLs
# with the schema in its current folder, where the lookup falls back to on a bare machine.
if(NOT failures AND WINE AND CLANG)
  set(exe "${root}/bin/consumer.exe")
  # The line README.txt gives integrators, as written there.
  file(STRINGS "${root}/README.txt" readme_clang REGEX "^    clang --target=")
  string(STRIP "${readme_clang}" readme_clang)
  string(REPLACE "<libgcc>" "${RUNTIME_DIR}" readme_clang "${readme_clang}")
  string(REPLACE "<zip>" "${root}" readme_clang "${readme_clang}")
  string(REPLACE " agent.c " " ${SOURCE}/tests/consumer/consumer.c " readme_clang "${readme_clang}")
  separate_arguments(readme_clang UNIX_COMMAND "${readme_clang}")
  list(POP_FRONT readme_clang)
  execute_process(
    COMMAND "${CLANG}" ${readme_clang} -o "${exe}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND failures "README.txt's clang line, linking the consumer through lib/qvparseXML.lib, failed:\n${out}${err}")
  else()
    execute_process(COMMAND "${OBJDUMP}" -p "${exe}" OUTPUT_VARIABLE imports)
    if(NOT imports MATCHES "DLL Name: qvparseXML.dll")
      list(APPEND failures "the consumer linked through qvparseXML.lib does not import qvparseXML.dll")
    endif()
    file(COPY "${root}/share/qvparseXML/event_TALVO.rng" DESTINATION "${root}/bin")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env --unset=WINEPATH
              "${WINE}" consumer.exe "${SOURCE}/tests/consumer/small.xml"
      WORKING_DIRECTORY "${root}/bin"
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      list(APPEND failures "the consumer linked through qvparseXML.lib exited ${rc} under Wine:\n${out}${err}")
    endif()
  endif()
endif()

if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "${ZIP}:\n  ${text}")
endif()
list(LENGTH files file_count)
set(ran "")
if(WINE AND CLANG)
  set(ran "; the checker and a program linked through qvparseXML.lib run")
endif()
message(STATUS "${ZIP}: ${file_count} files, all that ships present, stripped, debug files apart${ran}")
