# Checks qvparseXML.dll's PE tables as the Windows loader will see them: exactly the five
# exports at their ordinals, and imports from libxml2 and Windows itself only. Reads, never writes.
#
# cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DDLL=path/qvparseXML.dll -P CheckDllTables.cmake
cmake_minimum_required(VERSION 3.20)

# What an agent binds to, by name or by ordinal.
set(expected_exports
  "1 getEvtInternalSeverityId"
  "2 getEvtInternalStrSeverity"
  "3 getNumEvt"
  "4 loadEvtCus"
  "5 validateRelaxNG")
# What a bare 64-bit Windows has, plus the one DLL that ships beside ours. A MinGW run-time
# (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) showing up here would be missing on site.
set(allowed_imports advapi32.dll kernel32.dll msvcrt.dll libxml2.dll)
set(required_imports libxml2.dll)

if(NOT OBJDUMP OR NOT DLL)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=<objdump> -DDLL=<file.dll> -P CheckDllTables.cmake")
endif()
execute_process(COMMAND "${OBJDUMP}" -p "${DLL}"
  OUTPUT_VARIABLE dump ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed (${rc}): ${err}")
endif()
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

set(failures "")
set(section "")
set(base "")
set(eat_count "")
set(dll_name "")
set(exports "")
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Name[ \t]+[0-9a-fA-F]+ (.+)$")
    set(dll_name "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Ordinal Base[ \t]+([0-9]+)")
    set(base "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Number in:")
    set(section counts)
  elseif(section STREQUAL "counts" AND line MATCHES "^[ \t]*Export Address Table[ \t]+([0-9a-fA-F]+)$")
    math(EXPR eat_count "0x${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Table Addresses")
    set(section "")
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section names)
  elseif(section STREQUAL "names" AND line MATCHES "^[ \t]+\\[ *([0-9]+)\\] (.+)$")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND exports "${ordinal} ${CMAKE_MATCH_2}")
  elseif(line MATCHES "^[ \t]*$")
    set(section "")
  elseif(line MATCHES "DLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" imported)
    list(APPEND imports "${imported}")
  endif()
endforeach()

if(NOT dll_name STREQUAL "qvparseXML.dll")
  list(APPEND failures "export directory names the module '${dll_name}', expected 'qvparseXML.dll'")
endif()
list(SORT exports COMPARE NATURAL)
if(NOT exports STREQUAL expected_exports)
  string(REPLACE ";" ", " got "${exports}")
  string(REPLACE ";" ", " want "${expected_exports}")
  list(APPEND failures "exports by name are [${got}], expected [${want}]")
endif()
list(LENGTH expected_exports want_count)
if(NOT eat_count STREQUAL want_count)
  list(APPEND failures "export address table has '${eat_count}' entries, expected ${want_count} (no ordinal-only exports)")
endif()
foreach(imported IN LISTS imports)
  if(NOT imported IN_LIST allowed_imports)
    list(APPEND failures "imports from ${imported}, which does not ship with Windows or beside the DLL")
  endif()
endforeach()
foreach(required IN LISTS required_imports)
  if(NOT required IN_LIST imports)
    list(APPEND failures "does not import from ${required}")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "${DLL}:\n  ${text}")
endif()
string(REPLACE ";" ", " text "${imports}")
message(STATUS "${DLL}: five exports at ordinals 1-5; imports ${text}")
