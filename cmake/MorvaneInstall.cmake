# What `cmake --install` puts under the prefix (GNUInstallDirs layout):
#
#   bin/morvane                                  the host
#   lib/morvane/Morvane.svp                      the module (MORVANE_INSTALL_MODULE_DIR);
#                                                morvane finds it from its own folder
#   lib/<arch>/gstreamer-1.0/libgstmorvane.so    the GStreamer plugin, in GStreamer's plugin
#                                                folder (MORVANE_INSTALL_GSTREAMER_PLUGIN_DIR)
#   libexec/morvane/morvane-module-process       the program the plugin runs its module in
#                                                (gstreamer/CMakeLists.txt has both rules)
#   share/man/man1/morvane.1.gz                  the manual page
#   share/bash-completion/completions/morvane    bash completion
#   share/doc/morvane/                           README, LICENSE, the user guide (docs/),
#                                                morvane-sample.ini
#
# The manual page and the completion are printed by the built program
# itself (morvane --manual, morvane --bash-completion), so they list the
# commands and options of this very build. The Debian package adds its
# copyright and changelog files (component "debian", see
# cmake/MorvanePackaging.cmake).

# The folders the rules make get the usual mode whatever the umask of the
# one who installs or packages (else the same commit gives another .deb).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(MORVANE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(manual ${MORVANE_GENERATED_DIR}/morvane.1)
set(completion ${MORVANE_GENERATED_DIR}/morvane.bash)
find_program(MORVANE_GZIP gzip REQUIRED)

# -n: no name or time stamp inside, so the same page gives the same bytes.
add_custom_command(OUTPUT ${manual} ${manual}.gz
  COMMAND $<TARGET_FILE:morvane> --manual > ${manual}
  COMMAND ${MORVANE_GZIP} -9 -n -c ${manual} > ${manual}.gz
  DEPENDS morvane
  COMMENT "Writing the manual page from morvane --manual")
add_custom_command(OUTPUT ${completion}
  COMMAND $<TARGET_FILE:morvane> --bash-completion > ${completion}
  DEPENDS morvane
  COMMENT "Writing the bash completion from morvane --bash-completion")
add_custom_target(morvane_manual ALL DEPENDS ${manual}.gz ${completion})

install(TARGETS morvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# dlopen needs no execute bit: the module is data to the loader.
install(TARGETS morvane_module LIBRARY DESTINATION ${MORVANE_INSTALL_MODULE_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME morvane)
install(FILES README.md LICENSE module/morvane-sample.ini DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guide keeps its folder, so the README's links (docs/host.md) work.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
