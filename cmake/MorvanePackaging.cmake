# The Debian package, built by CPack from the install rules:
#
#   cpack --config build/release/CPackConfig.cmake   -> morvane_0.1.0_amd64.deb
#
# Depends is computed from the binaries by dpkg-shlibdeps, plus ffmpeg,
# which the video commands (render, demo) run as a separate program. The
# package has no maintainer scripts: it only puts files in place. The
# copyright and changelog files that Debian expects in
# /usr/share/doc/morvane come from the component "debian", which a plain
# `cmake --install` leaves out. docs/packaging.md lists lintian's remaining
# remarks and why each stays.

# The Debian copyright file carries the licence text of LICENSE.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
string(REGEX REPLACE "^Copyright \\(c\\) " "" MORVANE_COPYRIGHT "${MORVANE_COPYRIGHT_NOTICE}")
# The licence's own text: everything after the copyright line.
list(FIND licence_lines "${MORVANE_COPYRIGHT_NOTICE}" notice_at)
math(EXPR body_at "${notice_at} + 2")
list(SUBLIST licence_lines ${body_at} -1 body_lines)
set(MORVANE_LICENSE_BODY "")
foreach(line IN LISTS body_lines)
  if(line STREQUAL "")
    string(APPEND MORVANE_LICENSE_BODY " .\n")
  else()
    string(APPEND MORVANE_LICENSE_BODY " ${line}\n")
  endif()
endforeach()
string(STRIP "${MORVANE_LICENSE_BODY}" MORVANE_LICENSE_BODY)
string(PREPEND MORVANE_LICENSE_BODY " ")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
  ${MORVANE_GENERATED_DIR}/copyright @ONLY)

# The changelog's newest entry is the version being packaged.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^morvane \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: its first entry is not version ${PROJECT_VERSION} "
    "(add an entry for the new version): ${changelog_top}")
endif()

set(changelog ${MORVANE_GENERATED_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${MORVANE_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(morvane_debian_changelog ALL DEPENDS ${changelog})
install(FILES ${MORVANE_GENERATED_DIR}/copyright ${changelog}
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Morvane developers")
set(CPACK_PACKAGE_CONTACT "Morvane developers <morvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wire-frame ball visualisation of audio, to video and PNG")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "morvane loads a visualisation module and feeds it real audio frame by frame.\n"
  "It writes what the module draws as a video with the audio track (through\n"
  "ffmpeg), as one PNG or a numbered PNG sequence, or shows it live in a\n"
  "window with sound.\n"
  "\n"
  "The package includes the module Morvane.svp, which draws a wire-frame ball\n"
  "in perspective, turned by the energy of the spectrum, with the two waveform\n"
  "channels as curves around it, and a GStreamer plugin whose visualiser\n"
  "element morvane draws it in any GStreamer pipeline or playbin-based player.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ffmpeg)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Everything the install rules put in place, and the Debian files.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
include(CPack)
