# Fails unless the shared library carries the configured settings root and not the one the
# tests lay values out under. Run with -DLIB=<library> -DROOT=<root> -DTEST_ROOT=<root>.

# The library's strings that read exactly text. Matched one by one: as a CMake list, the
# library's strings can hold brackets that stop ';' from separating them (a sanitizer
# build's do).
function(strings_equal_to text out)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${text}")
  file(STRINGS "${LIB}" found REGEX "^${pattern}$")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

strings_equal_to("${ROOT}" configured)
strings_equal_to("${TEST_ROOT}" tests)
if(NOT configured)
  message(FATAL_ERROR "${LIB} does not read its settings below ${ROOT}")
endif()
if(tests)
  message(FATAL_ERROR "${LIB} reads its settings below the tests' folder ${TEST_ROOT}")
endif()
message(STATUS "settings root: ${ROOT}")
