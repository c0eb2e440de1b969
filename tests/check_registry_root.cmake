# Fails unless the shared library carries the configured settings root: the tests read
# stores below roots of their own and never change the library's.
# Run with -DLIB=<library> -DROOT=<root>.

# The library's strings that read exactly text. Matched one by one: as a CMake list, the
# library's strings can hold brackets that stop ';' from separating them (a sanitizer
# build's do).
function(strings_equal_to text out)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${text}")
  file(STRINGS "${LIB}" found REGEX "^${pattern}$")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

strings_equal_to("${ROOT}" configured)
if(NOT configured)
  message(FATAL_ERROR "${LIB} does not read its settings below ${ROOT}")
endif()
message(STATUS "settings root: ${ROOT}")
