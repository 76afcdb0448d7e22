# What every host that loads the module from its own place needs: the
# module beside it in the build tree, and the install folders as seen from
# each other, so that an installed prefix keeps working wherever it is
# moved as a whole.

# morvane_relative_install_path(<variable> FROM <folder> TO <folder>)
#   Sets <variable> to the path of TO as seen from FROM, both install
#   folders relative to the prefix or absolute ("../lib/morvane").
function(morvane_relative_install_path variable)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FROM;TO" "")
  cmake_path(ABSOLUTE_PATH ARG_FROM BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE from)
  cmake_path(ABSOLUTE_PATH ARG_TO BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE to)
  file(RELATIVE_PATH relative "${from}" "${to}")
  set(${variable} "${relative}" PARENT_SCOPE)
endfunction()

# morvane_module_beside(<target>)
#   Keeps a copy of Morvane.svp in <target>'s output folder, refreshed
#   whenever the module is rebuilt: the first place a host looks for it
#   (host/run/module_location.h), which is the layout of a build folder.
function(morvane_module_beside target)
  if(NOT TARGET morvane_module)
    return()
  endif()
  get_target_property(folder ${target} LIBRARY_OUTPUT_DIRECTORY)
  if(NOT folder)
    get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  endif()
  if(NOT folder)
    get_target_property(folder ${target} BINARY_DIR)
  endif()
  set(copy ${folder}/Morvane.svp)
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:morvane_module> ${copy}
    DEPENDS morvane_module
    COMMENT "Copying Morvane.svp beside ${target}")
  add_custom_target(${target}_module_beside ALL DEPENDS ${copy})
  add_dependencies(${target} ${target}_module_beside)
endfunction()
