# The path from one install folder to another, for a program that finds its files from its
# own place: GNUInstallDirs folders as configured.
#
#   qvparse_install_path_between(<out> <from> <to> <prefix>)
#       two relative folders give a path that holds below any prefix, so the installed tree
#       may be moved; with an absolute one, the relative one is taken below <prefix>

include_guard(GLOBAL)

function(qvparse_install_path_between out from to prefix)
  foreach(dir IN ITEMS from to)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "${prefix}/${${dir}}")
    endif()
  endforeach()
  file(RELATIVE_PATH between "${from}" "${to}")
  if(between STREQUAL "")
    set(between ".")
  endif()
  set(${out} "${between}" PARENT_SCOPE)
endfunction()
