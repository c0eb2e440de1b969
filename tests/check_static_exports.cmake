# Reads a static qvparseXML's symbol tables and fails unless the five exported functions are
# its only global symbols of default visibility, as in the shared library: linked into a
# consumer's own shared object, the archive exposes nothing else of the library. Weak
# instantiations of the C++ library's own templates (std::, __gnu_cxx::) keep that library's
# visibility, as in any C++ archive. Run with -DARCHIVE=<libqvparseXML.a> -DREADELF=<readelf>.
execute_process(COMMAND ${READELF} -sW ${ARCHIVE} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${ARCHIVE}")
endif()
find_program(CXXFILT NAMES c++filt llvm-cxxfilt REQUIRED)
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(globals "")
set(weak "")
foreach(line IN LISTS lines)
  # "Num: Value Size Type Bind Vis Ndx Name", defined (a section number) with default visibility.
  if(line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9x]+ [A-Z]+ +(GLOBAL|WEAK) +DEFAULT +([0-9]+|COM) (.+)$")
    if(CMAKE_MATCH_1 STREQUAL "GLOBAL")
      list(APPEND globals "${CMAKE_MATCH_3}")
    else()
      list(APPEND weak "${CMAKE_MATCH_3}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES globals)
list(SORT globals)
set(expected getEvtInternalSeverityId getEvtInternalStrSeverity getNumEvt loadEvtCus validateRelaxNG)
if(NOT globals STREQUAL expected)
  message(FATAL_ERROR "global symbols of default visibility: ${globals}\nexpected: ${expected}")
endif()
list(REMOVE_DUPLICATES weak)
set(foreign "")
foreach(symbol IN LISTS weak)
  execute_process(COMMAND ${CXXFILT} "${symbol}" OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE)
  # A template's return type may come first, a decltype(...) among them: look for the
  # namespace at the name's start or after the return type.
  if(NOT name MATCHES "^(decltype ?\\(.*\\)[&*]* |[^(]* )?(std|__gnu_cxx)::")
    list(APPEND foreign "${name}")
  endif()
endforeach()
if(foreign)
  string(REPLACE ";" "\n  " text "${foreign}")
  message(FATAL_ERROR "weak symbols of default visibility outside the C++ library:\n  ${text}")
endif()
message(STATUS "static archive: ${globals} visible, the rest hidden")
