# Checks the arrows between the production folders from the sources:
# every #include "<folder>/..." in a folder must name the folder itself or
# one it may use, and so must every #include "host/<part>/..." in a part of
# the host; and no CMake file may put the project root on an include path
# (which would let any target see every folder).
#
#   cmake -DSOURCE_DIR=<root> -P layout_check.cmake
#
# The compiler enforces the same arrows through the include views of
# cmake/MorvaneLayout.cmake; this check also covers headers that no
# target happens to compile, and says which arrow is wrong.

cmake_minimum_required(VERSION 3.25)

# folder -> the folders it may include from (besides itself)
set(allowed_abi "")
set(allowed_numeric "")
set(allowed_ini "")
set(allowed_geometry numeric)
set(allowed_render geometry numeric abi)
set(allowed_module render geometry abi ini)
set(allowed_analysis abi numeric)
set(allowed_host analysis abi numeric ini)
# The page's WebAssembly glue: the contract, the frame analysis, the INI
# reader of its settings panel.
set(allowed_web analysis abi numeric ini)
# The GStreamer plugin: a host, on the host's parts.
set(allowed_gstreamer analysis abi numeric ini host)
set(layers abi numeric ini geometry render module analysis host web gstreamer)

# host/<part>/ -> the parts of the host it may include from (besides
# itself), top down. The files in host/ itself (main.cpp) may use them all.
set(host_parts cli run player output frame isolation audio process loader settings)
set(allowed_host/cli run player output frame isolation audio process loader settings)
set(allowed_host/run output frame isolation audio process loader settings)
set(allowed_host/player output frame isolation audio process loader settings)
set(allowed_host/output frame isolation audio process loader)
set(allowed_host/frame isolation audio process loader)
set(allowed_host/isolation process loader)
set(allowed_host/audio process)
set(allowed_host/process "")
set(allowed_host/loader "")
set(allowed_host/settings "")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layout_check: pass -DSOURCE_DIR=<project root>")
endif()

set(violations "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.hpp"
    "${SOURCE_DIR}/${layer}/*.c" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    # The part of the host the source is in ("" in host/ itself).
    set(part "")
    if(layer STREQUAL "host" AND source MATCHES "^host/([^/]+)/")
      set(part "${CMAKE_MATCH_1}")
    endif()
    foreach(line IN LISTS includes)
      string(STRIP "${line}" line)
      string(REGEX REPLACE "^#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" used "${line}")
      if(used STREQUAL layer)
        if(layer STREQUAL "host" AND line MATCHES "\"host/([^\"/]+)/")
          set(used_part "${CMAKE_MATCH_1}")
          if(part STREQUAL "")
            list(FIND host_parts "${used_part}" index)
          elseif(used_part STREQUAL part)
            continue()
          else()
            list(FIND allowed_host/${part} "${used_part}" index)
          endif()
          if(index EQUAL -1)
            string(REGEX REPLACE "/+$" "/" from "host/${part}/")
            list(APPEND violations "${source}: ${from} may not use host/${used_part}/ (${line})")
          endif()
        endif()
        continue()
      endif()
      list(FIND allowed_${layer} "${used}" index)
      if(index EQUAL -1)
        list(APPEND violations "${source}: ${layer}/ may not use ${used}/ (${line})")
      endif()
    endforeach()
  endforeach()
endforeach()

# The CMake files of the source tree, not of build folders or packages.
file(GLOB top_folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(cmake_files "")
if(EXISTS "${SOURCE_DIR}/CMakeLists.txt")
  list(APPEND cmake_files CMakeLists.txt)
endif()
foreach(folder IN LISTS top_folders)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}" OR folder MATCHES "^(build|out|node_modules|\\..*)$")
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/${folder}/CMakeLists.txt" "${SOURCE_DIR}/${folder}/*.cmake")
  list(APPEND cmake_files ${found})
endforeach()
foreach(cmake_file IN LISTS cmake_files)
  file(STRINGS "${SOURCE_DIR}/${cmake_file}" lines
    REGEX "include_directories\\(.*\\\$\\{(PROJECT|CMAKE)_SOURCE_DIR\\}[ )]")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND violations "${cmake_file}: the project root on an include path (${line})")
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "layout_check: forbidden arrows:\n  ${text}")
endif()
message(STATUS "layout_check: every include follows the allowed arrows")
