# Runs the Vim and ALE headless test on a copy of its document in a folder whose name has
# a space. Vim or ALE missing fails the test under CI=true, skips it otherwise.
find_program(VIM vim)
set(ale /usr/share/vim-ale)
if(NOT VIM OR NOT EXISTS "${ale}/plugin/ale.vim")
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "vim or vim-ale is not installed: the editor test cannot run (scripts/test.sh installs vim-ale)")
  endif()
  message("vim-ale not found: skipped")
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
set(ENV{RESULT} "${result}")
execute_process(
  COMMAND "${VIM}" -N -u "${SOURCE_DIR}/ale_vimrc.vim" -i NONE -n -X --not-a-term -S "${SOURCE_DIR}/ale_test.vim"
  RESULT_VARIABLE status
  OUTPUT_QUIET
  TIMEOUT 120
  WORKING_DIRECTORY "${WORK_DIR}")
if(NOT EXISTS "${result}")
  message(FATAL_ERROR "Vim wrote no result (status ${status})")
endif()
file(READ "${result}" report)
message("${report}")
if(report MATCHES "FAIL" OR NOT report MATCHES "done")
  message(FATAL_ERROR "the editor test failed")
endif()
