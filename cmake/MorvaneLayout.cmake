# Which folders a target may include from.
#
# Sources include each other by folder: "geometry/vec.h", "host/cli/cli.h".
# No target puts the project root on its include path. Instead each library
# exposes the folder it lives in through a view of its own, a directory in
# the build tree that holds one link to that folder and nothing else:
#
#   build/.../include-views/geometry/geometry -> <source>/geometry
#
# A target therefore sees a folder's headers only when it links a library
# that exposes it, and a forbidden #include fails to compile.
# tests/tools/layout_check.cmake (ctest's layout_check) checks the allowed
# arrows between the folders from the sources and the build files
# themselves.

# morvane_expose_folder(<target> <folder> [PUBLIC|INTERFACE|PRIVATE])
#   Makes "<folder>/..." includable for <target> and, with PUBLIC (the
#   default) or INTERFACE, for everything that links it. <folder> is
#   relative to the project root and may have several parts
#   (tests/support).
function(morvane_expose_folder target folder)
  set(scope PUBLIC)
  if(ARGC GREATER 2)
    set(scope ${ARGV2})
  endif()
  set(view "${PROJECT_BINARY_DIR}/include-views/${folder}")
  set(link "${view}/${folder}")
  if(NOT IS_SYMLINK "${link}")
    get_filename_component(parent "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${link}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${view}")
endfunction()
