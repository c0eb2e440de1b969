# The path the installed checker takes from its folder to the reference schema's, for the
# install folders an integrator may configure (cmake -P, no build needed).
cmake_minimum_required(VERSION 3.20)
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/../cmake")
include(QvparseRelativePath)

# from | to | prefix | expected
set(cases
  "bin|share/qvparseXML|/usr/local|../share/qvparseXML"
  "bin|share/data/qvparseXML|/usr/local|../share/data/qvparseXML"
  "libexec/tools|share/qvparseXML|/opt/q|../../share/qvparseXML"
  "bin|bin/qvparseXML|/opt/q|qvparseXML"
  "bin|bin|/opt/q|."
  "/usr/bin|share/qvparseXML|/usr|../share/qvparseXML"
  "bin|/srv/data/qvparseXML|/opt/q|../../../srv/data/qvparseXML")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 from)
  list(GET fields 1 to)
  list(GET fields 2 prefix)
  list(GET fields 3 expected)
  qvparse_install_path_between(got "${from}" "${to}" "${prefix}")
  if(NOT got STREQUAL expected)
    string(APPEND failures "\n  from ${from} to ${to}: '${got}', expected '${expected}'")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "wrong install paths:${failures}")
endif()
