# The manual page of a program, made by help2man from the program's own --help and --version,
# so that it can never say other than the program does; installed with the tools.
#
#   qvparse_man_page(<program target> <one-line description>)
#                                         <target>.1, installed to man1 (component tools)
# QVPARSEXML_MAN_PAGE AUTO makes it where it can (help2man found, the program runs here, no
# sanitizer) and says when it does not; ON makes a missing help2man or a cross build an error.

include_guard(GLOBAL)

function(qvparse_man_page target description)
  set(required ON)
  if(QVPARSEXML_MAN_PAGE STREQUAL "AUTO")
    set(required OFF)
  endif()
  if(CMAKE_CROSSCOMPILING)
    if(required)
      message(FATAL_ERROR "QVPARSEXML_MAN_PAGE runs ${target} to read its --help: not in a cross build")
    endif()
    message(STATUS "${target}.1: not made in a cross build (it runs ${target})")
    return()
  endif()
  if(NOT required AND (QVPARSEXML_SANITIZE OR QVPARSEXML_SANITIZE_THREAD OR QVPARSEXML_FUZZ))
    # Those builds are for the tests; a sanitizer's report at the program's exit would fail
    # the build instead.
    message(STATUS "${target}.1: not made in a sanitizer build")
    return()
  endif()
  find_program(QVPARSEXML_HELP2MAN help2man DOC "help2man, for the manual pages")
  if(NOT QVPARSEXML_HELP2MAN)
    if(required)
      message(FATAL_ERROR "QVPARSEXML_MAN_PAGE=ON needs help2man (Debian: help2man)")
    endif()
    message(STATUS "${target}.1: not made, help2man not found (Debian: help2man)")
    return()
  endif()
  set(page "${CMAKE_CURRENT_BINARY_DIR}/${target}.1")
  # Sections --help has no room for (files, a document to try, see also), with the
  # configured paths.
  set(include_in "${PROJECT_SOURCE_DIR}/tools/${target}/${target}.h2m.in")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}.h2m")
  set(extra "")
  if(EXISTS "${include_in}")
    configure_file("${include_in}" "${include}" @ONLY)
    set(extra --include=${include})
  endif()
  # The footer names the package and its release: help2man would otherwise take all of the
  # --version line after the program's name, which is too long for the footer's left part
  # and runs into its date.
  add_custom_command(OUTPUT "${page}"
    COMMAND "${QVPARSEXML_HELP2MAN}" --no-info --no-discard-stderr "--name=${description}"
            "--source=${PROJECT_NAME} ${PROJECT_VERSION}"
            ${extra} --output=${page} $<TARGET_FILE:${target}>
    DEPENDS ${target} ${include}
    COMMENT "Making the manual page ${target}.1 from ${target} --help"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS "${page}")
  install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tools)
endfunction()
