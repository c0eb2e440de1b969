# Runs the Neovim headless test on copies of its documents in a folder whose name has a
# space (the URIs carry %20). Neovim missing fails the test under CI=true, skips it otherwise.
find_program(NVIM nvim)
if(NOT NVIM)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "nvim is not installed: the editor test cannot run (scripts/test.sh installs neovim)")
  endif()
  message("nvim not found: skipped")
  return()
endif()

set(docs "${WORK_DIR}/vendor docs")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${docs}")
file(COPY "${SOURCE_DIR}/dash.xml" "${SOURCE_DIR}/duplicate.xml" DESTINATION "${docs}")
set(result "${WORK_DIR}/result.txt")

set(ENV{EVTCUS} "${EVTCUS}")
set(ENV{SCHEMA} "${SCHEMA}")
set(ENV{DOCS} "${docs}")
set(ENV{RESULT} "${result}")
execute_process(
  COMMAND "${NVIM}" --headless --clean -n -i NONE -c "luafile ${SOURCE_DIR}/nvim_test.lua"
  RESULT_VARIABLE status
  TIMEOUT 120
  WORKING_DIRECTORY "${WORK_DIR}")
if(NOT EXISTS "${result}")
  message(FATAL_ERROR "Neovim wrote no result (status ${status})")
endif()
file(READ "${result}" report)
message("${report}")
if(report MATCHES "FAIL" OR NOT report MATCHES "done")
  message(FATAL_ERROR "the editor test failed")
endif()
