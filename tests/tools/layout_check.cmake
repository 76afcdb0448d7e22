# Checks the arrows between the folders, from the sources and from the
# build files:
#
#   - every #include "<folder>/..." in a folder names the folder itself or
#     one it may use, and every #include "host/<part>/..." in a part of the
#     host a part it may use;
#   - every library a CMake file links (target_link_libraries, and the
#     LIBRARIES of the project's test, fuzzer and bench helpers), and every
#     folder it exposes (morvane_expose_folder), is of a folder, or a part
#     of the host, that it may use;
#   - no CMake file compiles a source of another top folder, by its path or
#     by reading another target's sources;
#   - no CMake file puts the project root on an include path (which would
#     let any target see every folder).
#
#   cmake -DSOURCE_DIR=<root> [-DEXCLUDE=<folder>] -P layout_check.cmake
#
# EXCLUDE names a folder below the root that is not looked at (the check's
# own fixture). The compiler enforces the include arrows through the include
# views of cmake/MorvaneLayout.cmake; this check also covers headers that no
# target happens to compile and the build files themselves, and says which
# arrow is wrong.

cmake_minimum_required(VERSION 3.25)

# folder -> the folders it may include from and link (besides itself)
set(allowed_abi "")
set(allowed_numeric "")
set(allowed_ini "")
set(allowed_geometry numeric)
set(allowed_render geometry numeric abi)
set(allowed_module render geometry abi ini)
set(allowed_analysis abi numeric)
set(allowed_host analysis abi numeric ini)
# The page's WebAssembly glue: the contract, the frame analysis, the INI
# reader and the host's settings check of its settings panel. A part of the
# host ("host/settings") allows only that part.
set(allowed_web analysis abi numeric ini host/settings)
# The GStreamer plugin: a host, on the host's parts.
set(allowed_gstreamer analysis abi numeric ini host)
# The folders around the product. A tool for module developers stands
# where a host stands: the contract and the host's libraries, not the
# module's insides. Nothing uses fuzz/ or bench/, and only they and the
# tests' own folders use tests/.
set(allowed_tools abi numeric ini analysis host)
set(allowed_tests abi numeric ini geometry render module analysis host web gstreamer tools)
set(allowed_fuzz abi numeric ini geometry render module analysis host web tools tests)
set(allowed_bench abi numeric ini geometry render module analysis host web tests)
set(folders abi numeric ini geometry render module analysis host web gstreamer tools tests fuzz
  bench)

# folder -> the folders it may link but not include: morvane.wasm is made of
# the module's objects, which the page reaches through the contract alone.
set(links_web module)

# host/<part>/ -> the parts of the host it may use (besides itself), top
# down. The files in host/ itself (main.cpp) may use them all.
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

# The folder a path below the root is judged as: its top folder, or
# host/<part> in a part of the host ("host" for host/ itself).
function(folder_of path out)
  if(path MATCHES "^host/([^/]+)/")
    list(FIND host_parts "${CMAKE_MATCH_1}" index)
    if(NOT index EQUAL -1)
      set(${out} "host/${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endif()
  string(REGEX REPLACE "/.*$" "" top "${path}")
  set(${out} "${top}" PARENT_SCOPE)
endfunction()

# Whether folder `from` may use folder `to` (as folder_of gives them);
# `links` also allows the folders it may link but not include.
function(may_use from to links out)
  string(REGEX REPLACE "/.*$" "" from_top "${from}")
  string(REGEX REPLACE "/.*$" "" to_top "${to}")
  set(result FALSE)
  if(from_top STREQUAL to_top)
    if(from_top STREQUAL "host" AND NOT from STREQUAL to AND NOT from STREQUAL "host")
      # One part of the host using another.
      string(REGEX REPLACE "^host/" "" used_part "${to}")
      list(FIND allowed_${from} "${used_part}" index)
      if(NOT index EQUAL -1 OR to STREQUAL "host")
        set(result TRUE)
      endif()
    else()
      set(result TRUE)
    endif()
  elseif(to_top STREQUAL "cmake")
    # The project's shared compile settings, for every target.
    set(result TRUE)
  else()
    set(rows ${allowed_${from_top}})
    if(links)
      list(APPEND rows ${links_${from_top}})
    endif()
    list(FIND rows "${to_top}" index)
    if(index EQUAL -1)
      list(FIND rows "${to}" index)
    endif()
    if(NOT index EQUAL -1)
      set(result TRUE)
    endif()
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(excluded path out)
  set(result FALSE)
  if(EXCLUDE AND (path STREQUAL EXCLUDE OR path MATCHES "^${EXCLUDE}/"))
    set(result TRUE)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(violations "")

# --- includes in the sources.
foreach(layer IN LISTS folders)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.hpp"
    "${SOURCE_DIR}/${layer}/*.c" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    excluded("${source}" skip)
    if(skip)
      continue()
    endif()
    folder_of("${source}" from)
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(STRIP "${line}" line)
      string(REGEX REPLACE "^#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" path "${line}")
      string(REGEX REPLACE "/.*$" "" used_top "${path}")
      list(FIND folders "${used_top}" known)
      if(known EQUAL -1)
        continue()  # not a folder of this project
      endif()
      folder_of("${path}" to)
      may_use("${from}" "${to}" FALSE ok)
      if(NOT ok)
        list(APPEND violations "${source}: ${from}/ may not use ${to}/ (${line})")
      endif()
    endforeach()
  endforeach()
endforeach()

# --- the build files: the CMake files of the source tree, not of build
# folders or packages.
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
  foreach(cmake_file IN LISTS found)
    excluded("${cmake_file}" skip)
    if(NOT skip)
      list(APPEND cmake_files "${cmake_file}")
    endif()
  endforeach()
endforeach()

# Each file's commands, comments dropped, as "name(arguments)" with the
# arguments on one line (nested parentheses are not followed; the commands
# looked at here have none).
set(commands_of_file "")
foreach(cmake_file IN LISTS cmake_files)
  file(STRINGS "${SOURCE_DIR}/${cmake_file}" lines)
  set(code "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^([^\"#]*(\"[^\"]*\"[^\"#]*)*)#.*$" "\\1" line "${line}")
    string(APPEND code " ${line}")
  endforeach()
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*[ \t]*\\([^()]*\\)" commands "${code}")
  string(MAKE_C_IDENTIFIER "${cmake_file}" key)
  set(commands_${key} "${commands}")
  # Which folder each library and program belongs to.
  foreach(command IN LISTS commands)
    if(command MATCHES "^add_(library|executable)[ \t]*\\([ \t]*([A-Za-z0-9_.+-]+)")
      folder_of("${cmake_file}" folder)
      set(target_folder_${CMAKE_MATCH_2} "${folder}")
    endif()
  endforeach()
endforeach()

# A C or C++ source's path, up to the end of the argument.
set(source_pattern "[^ \t\")]*\\.(c|cc|cpp|cxx|h|hh|hpp)([ \t\")]|$)")
foreach(cmake_file IN LISTS cmake_files)
  string(MAKE_C_IDENTIFIER "${cmake_file}" key)
  get_filename_component(file_dir "${cmake_file}" DIRECTORY)
  folder_of("${cmake_file}" from)
  # The root wires the folders together; cmake/ holds what they share.
  set(judged TRUE)
  if(cmake_file STREQUAL "CMakeLists.txt" OR from STREQUAL "cmake")
    set(judged FALSE)
  endif()
  foreach(command IN LISTS commands_${key})
    string(REGEX REPLACE "^([A-Za-z0-9_]+).*$" "\\1" name "${command}")
    string(REGEX REPLACE "^[^(]*\\((.*)\\)$" "\\1" arguments "${command}")
    string(STRIP "${arguments}" arguments)
    if(name MATCHES "include_directories$"
        AND arguments MATCHES "\\$\\{(PROJECT|CMAKE)_SOURCE_DIR\\}([ \t\"]|$)")
      list(APPEND violations "${cmake_file}: the project root on an include path (${command})")
    endif()
    if(NOT judged)
      continue()
    endif()

    # Sources of another top folder, named by their path ...
    string(REGEX MATCHALL
      "(-D[A-Za-z0-9_]+=)?(\\$\\{(PROJECT|CMAKE)_SOURCE_DIR\\}/|(\\$\\{CMAKE_CURRENT_(SOURCE|LIST)_DIR\\}/)?(\\.\\./)+)${source_pattern}"
      paths "${arguments}")
    foreach(path IN LISTS paths)
      string(REGEX REPLACE "[ \t\")]$" "" path "${path}")
      if(path MATCHES "^-D")
        continue()  # a path handed to a script, not a source compiled
      endif()
      string(REGEX REPLACE "^\\$\\{(PROJECT|CMAKE)_SOURCE_DIR\\}/" "" relative "${path}")
      if(relative STREQUAL path)
        string(REGEX REPLACE "^\\$\\{CMAKE_CURRENT_(SOURCE|LIST)_DIR\\}/" "" relative "${path}")
        get_filename_component(absolute "${SOURCE_DIR}/${file_dir}/${relative}" ABSOLUTE)
        file(RELATIVE_PATH relative "${SOURCE_DIR}" "${absolute}")
      endif()
      string(REGEX REPLACE "/.*$" "" source_top "${relative}")
      string(REGEX REPLACE "/.*$" "" from_top "${from}")
      if(NOT source_top STREQUAL from_top)
        list(APPEND violations
          "${cmake_file}: ${from_top}/ may not compile ${relative}, a source of ${source_top}/ (${path})")
      endif()
    endforeach()
    # ... or by reading the sources of another target.
    if(name STREQUAL "get_target_property" AND arguments MATCHES "[ \t]SOURCES$")
      list(APPEND violations
        "${cmake_file}: a target's sources read to compile them again (${command})")
    endif()

    # The libraries linked.
    string(REGEX REPLACE "[ \t]+" ";" tokens "${arguments}")
    set(linked "")
    if(name STREQUAL "target_link_libraries")
      list(SUBLIST tokens 1 -1 linked)
    else()
      list(FIND tokens "LIBRARIES" at)
      if(NOT at EQUAL -1)
        math(EXPR at "${at} + 1")
        list(SUBLIST tokens ${at} -1 linked)
      endif()
    endif()
    foreach(library IN LISTS linked)
      if(DEFINED target_folder_${library})
        may_use("${from}" "${target_folder_${library}}" TRUE ok)
        if(NOT ok)
          list(APPEND violations
            "${cmake_file}: ${from}/ may not link ${target_folder_${library}}/ (${library})")
        endif()
      endif()
    endforeach()

    # The folders exposed to a target.
    if(name STREQUAL "morvane_expose_folder" AND tokens MATCHES ";")
      list(GET tokens 1 exposed)
      string(REPLACE "\"" "" exposed "${exposed}")
      if(NOT exposed MATCHES "\\$")
        folder_of("${exposed}/" to)
        may_use("${from}" "${to}" FALSE ok)
        if(NOT ok)
          list(APPEND violations "${cmake_file}: ${from}/ may not expose ${to}/ (${command})")
        endif()
      endif()
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "layout_check: forbidden arrows:\n  ${text}")
endif()
message(STATUS "layout_check: every include and every build file follows the allowed arrows")
