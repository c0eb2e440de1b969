# Runs an Emacs batch test (TEST: lsp_mode or eglot, the client's Debian package CLIENT) on a
# copy of its document in a folder whose name has a space. Emacs or the client missing fails
# the test under CI=true, skips it otherwise.
find_program(EMACS emacs)
file(GLOB client /usr/share/emacs/site-lisp/elpa/${CLIENT}-*)
if(NOT EMACS OR NOT client)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "emacs or elpa-${CLIENT} is not installed: the editor test cannot run (scripts/test.sh installs them)")
  endif()
  message("${CLIENT} not found: skipped")
  return()
endif()

set(docs "${WORK_DIR}/vendor docs")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${docs}")
file(COPY "${SOURCE_DIR}/dash.xml" DESTINATION "${docs}")
set(result "${WORK_DIR}/result.txt")

set(ENV{EVTCUS} "${EVTCUS}")
set(ENV{SCHEMA} "${SCHEMA}")
set(ENV{DOCS} "${docs}")
set(ENV{WORK_DIR} "${WORK_DIR}")
set(ENV{RESULT} "${result}")
execute_process(
  COMMAND "${EMACS}" --batch -l "${SOURCE_DIR}/${TEST}_test.el"
  RESULT_VARIABLE status
  OUTPUT_QUIET
  ERROR_VARIABLE messages
  TIMEOUT 120
  WORKING_DIRECTORY "${WORK_DIR}")
if(NOT EXISTS "${result}")
  message(FATAL_ERROR "Emacs wrote no result (status ${status}):\n${messages}")
endif()
file(READ "${result}" report)
message("${report}")
if(report MATCHES "FAIL" OR NOT report MATCHES "done")
  message(FATAL_ERROR "the editor test failed")
endif()
