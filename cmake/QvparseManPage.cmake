# The manual page of a program, made by help2man from the program's own --help and --version,
# so that it can never say other than the program does; installed with the tools.
#
#   qvparse_man_page(<program target> <one-line description>)
#                                         <target>.1, installed to man1 (component tools)

include_guard(GLOBAL)

function(qvparse_man_page target description)
  if(CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "QVPARSEXML_MAN_PAGE runs ${target} to read its --help: not in a cross build")
  endif()
  find_program(QVPARSEXML_HELP2MAN help2man DOC "help2man, for the manual pages")
  if(NOT QVPARSEXML_HELP2MAN)
    message(FATAL_ERROR "QVPARSEXML_MAN_PAGE=ON needs help2man (Debian: help2man)")
  endif()
  set(page "${CMAKE_CURRENT_BINARY_DIR}/${target}.1")
  # Sections --help has no room for (files, see also), with the configured paths.
  set(include_in "${PROJECT_SOURCE_DIR}/tools/${target}/${target}.h2m.in")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}.h2m")
  set(extra "")
  if(EXISTS "${include_in}")
    configure_file("${include_in}" "${include}" @ONLY)
    set(extra --include=${include})
  endif()
  add_custom_command(OUTPUT "${page}"
    COMMAND "${QVPARSEXML_HELP2MAN}" --no-info --no-discard-stderr "--name=${description}"
            ${extra} --output=${page} $<TARGET_FILE:${target}>
    DEPENDS ${target} ${include}
    COMMENT "Making the manual page ${target}.1 from ${target} --help"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS "${page}")
  install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tools)
endfunction()
