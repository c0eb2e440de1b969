# Fails unless the shared library carries the configured settings root: the tests read
# stores below roots of their own and never change the library's.
# Run with -DLIB=<library> -DROOT=<root>.

# The library's strings that end in text, its terminator right after it. Matched one by one:
# as a CMake list, the library's strings can hold brackets that stop ';' from separating
# them (a sanitizer build's do). Only the end is anchored: clang lays constant data out
# without a gap, so the printable bytes before the root's first byte read as part of it.
function(strings_ending_in text out)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${text}")
  file(STRINGS "${LIB}" found REGEX "${pattern}$")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

strings_ending_in("${ROOT}" configured)
if(NOT configured)
  message(FATAL_ERROR "${LIB} does not read its settings below ${ROOT}")
endif()
message(STATUS "settings root: ${ROOT}")
