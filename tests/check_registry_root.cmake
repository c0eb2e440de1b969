# Fails unless the shared library carries the configured settings root and not the one the
# tests lay values out under. Run with -DLIB=<library> -DROOT=<root> -DTEST_ROOT=<root>.
file(STRINGS "${LIB}" texts REGEX "/")
list(FIND texts "${ROOT}" configured)
list(FIND texts "${TEST_ROOT}" tests)
if(configured EQUAL -1)
  message(FATAL_ERROR "${LIB} does not read its settings below ${ROOT}")
endif()
if(NOT tests EQUAL -1)
  message(FATAL_ERROR "${LIB} reads its settings below the tests' folder ${TEST_ROOT}")
endif()
message(STATUS "settings root: ${ROOT}")
