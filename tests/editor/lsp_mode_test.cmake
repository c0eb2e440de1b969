# Runs the Emacs lsp-mode batch test on a copy of its document in a folder whose name has a
# space. Emacs or lsp-mode missing fails the test under CI=true, skips it otherwise.
find_program(EMACS emacs)
file(GLOB lsp_mode /usr/share/emacs/site-lisp/elpa/lsp-mode-*)
if(NOT EMACS OR NOT lsp_mode)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "emacs or elpa-lsp-mode is not installed: the editor test cannot run (scripts/test.sh installs them)")
  endif()
  message("lsp-mode not found: skipped")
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
  COMMAND "${EMACS}" --batch -l "${SOURCE_DIR}/lsp_mode_test.el"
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
