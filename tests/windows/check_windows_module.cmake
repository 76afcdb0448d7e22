# Checks a 32-bit Windows module (a PE32 DLL) from its tables and its code,
# with the cross binutils' objdump:
#
#   exports      exactly one export, QueryModule, at ordinal 1
#   imports      only KERNEL32.dll and msvcrt.dll, and from them only the
#                functions allowed below: the INI reading call and what
#                MinGW-w64's DLL start-up code needs. Nothing that writes a
#                file, starts a thread or opens a window can be imported.
#   architecture a PE32 image for i386
#   x87          no x87 arithmetic anywhere in the code: doubles are
#                computed with SSE2, so that they round as on every other
#                platform. (Loads and stores, which the 32-bit calling
#                convention uses to return doubles, and exact integer loads
#                are allowed.)
#   calling      QueryModule and the four entry points are plain C
#                functions that leave the arguments to the caller (cdecl):
#                undecorated names and a bare 'ret'.
#   version      (with -DVERSION=x.y.z) a version resource, read back with
#                windres, names the product "Morvane", describes the file
#                and gives that version as file and product version. A
#                resource adds a section (.rsrc) and no import.
#
#   cmake -DOBJDUMP=<i686-w64-mingw32-objdump> -DMODULE=<dll>
#         [-DVERSION=<x.y.z> -DWINDRES=<i686-w64-mingw32-windres>]
#         [-DEXPECT_FAULTS=<kinds>] -P check_windows_module.cmake
#
# Without EXPECT_FAULTS every check must pass. With it (a ;-list of the
# kinds above), exactly those kinds must fail: that is how the test suite
# proves, on a deliberately faulty module, that each check can fire.
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP MODULE)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_windows_module: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${MODULE}")
  message(FATAL_ERROR "check_windows_module: ${MODULE}: no such file (run scripts/build-windows.sh)")
endif()

# Every function the module may import, with the reason.
set(allowed_KERNEL32.dll
  GetPrivateProfileIntA      # OpenSettings: the five settings
  # MinGW-w64 DLL start-up and shut-down (crtdll, TLS and atexit support,
  # pseudo-relocations, frame registration through libgcc):
  DeleteCriticalSection EnterCriticalSection InitializeCriticalSection LeaveCriticalSection
  FreeLibrary GetLastError GetModuleHandleA GetProcAddress LoadLibraryA
  Sleep TlsGetValue VirtualProtect VirtualQuery)
set(allowed_msvcrt.dll
  # MinGW-w64 start-up: initialiser tables, the atexit list and its lock.
  __setusermatherr _amsg_exit _initterm _lock _unlock calloc free realloc _errno
  # The start-up code's fatal-error message on standard error, and abort.
  # (No function that opens or creates a file is allowed.)
  _iob fwrite vfprintf abort
  # Memory and string helpers the compiler may call.
  memcpy memmove memset memcmp strlen strncmp
  # Maths the module may take from the C runtime: only the exactly rounded
  # ones (the others are computed by the module itself).
  sqrt fabs)

set(faults "")
macro(fault kind text)
  list(APPEND faults ${kind})
  message(STATUS "FAULT [${kind}] ${text}")
endmacro()

execute_process(COMMAND "${OBJDUMP}" -p "${MODULE}" OUTPUT_VARIABLE tables RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_windows_module: ${OBJDUMP} -p ${MODULE} failed")
endif()
execute_process(COMMAND "${OBJDUMP}" -f "${MODULE}" OUTPUT_VARIABLE header)
string(REPLACE ";" "," tables "${tables}")
string(REPLACE "\n" ";" lines "${tables}")

# --- architecture
if(NOT header MATCHES "file format pei-i386")
  fault(architecture "not a PE32 image for i386")
endif()

# --- exports: the ordinal base and the name table. objdump 2.40 (Debian 12)
# lists a name as "[index] name", 2.44 (Debian 13) as "[index] +base[ordinal]
# hint name"; in both the index is into the address table, so that the
# ordinal is the base plus the index.
set(ordinal_base "")
set(export_ordinals "")
set(export_names "")
set(query_ordinal "")
set(section "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Export Address Table -- Ordinal Base ([0-9]+)")
    set(ordinal_base ${CMAKE_MATCH_1})
    set(section exports)
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section names)
  elseif(line MATCHES "^[^ \t]" OR line STREQUAL "")
    set(section "")
  elseif(section STREQUAL "exports" AND line MATCHES "\\+base\\[ *([0-9]+)\\]")
    list(APPEND export_ordinals ${CMAKE_MATCH_1})
  elseif(section STREQUAL "names"
         AND line MATCHES "^\t\\[ *([0-9]+)\\] (\\+base\\[ *[0-9]+\\] +[0-9a-f]+ +)?([^ ].*)$")
    list(APPEND export_names "${CMAKE_MATCH_3}")
    if(CMAKE_MATCH_3 STREQUAL "QueryModule" AND NOT ordinal_base STREQUAL "")
      math(EXPR query_ordinal "${ordinal_base} + ${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
list(LENGTH export_ordinals export_count)
list(LENGTH export_names name_count)
if(NOT export_count EQUAL 1 OR NOT name_count EQUAL 1)
  fault(exports "expected one export, found ${export_count} (names: ${export_names})")
endif()
list(FIND export_names QueryModule at)
if(at EQUAL -1)
  fault(exports "QueryModule is not exported by that exact name (names: ${export_names})")
endif()
if(NOT query_ordinal STREQUAL "1")
  fault(ordinal "QueryModule is at ordinal '${query_ordinal}', not 1")
endif()

# --- imports
set(dll "")
set(import_count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^\tDLL Name: (.+)$")
    set(dll "${CMAKE_MATCH_1}")
    string(TOUPPER "${dll}" dll_upper)
    if(dll_upper STREQUAL "KERNEL32.DLL")
      set(dll KERNEL32.dll)
    elseif(dll_upper STREQUAL "MSVCRT.DLL")
      set(dll msvcrt.dll)
    else()
      fault(import "depends on ${dll}: only KERNEL32.dll and msvcrt.dll are allowed")
      set(dll "")
    endif()
  # "vma hint name" (objdump 2.40), "vma <none> hint name" (2.44, where the
  # second column is the ordinal, none for an import by name).
  elseif(line MATCHES "^\t[0-9a-f]+[ \t]+(<none>[ \t]+)?[0-9a-f]+ +([A-Za-z_0-9@?$]+)")
    math(EXPR import_count "${import_count} + 1")
    if(NOT dll STREQUAL "")
      list(FIND allowed_${dll} "${CMAKE_MATCH_2}" at)
      if(at EQUAL -1)
        fault(import "imports ${dll}!${CMAKE_MATCH_2}, which is not on the allowlist")
      endif()
    else()
      fault(import "imports ${CMAKE_MATCH_2} from a DLL that is not allowed")
    endif()
  endif()
endforeach()
if(import_count EQUAL 0)
  fault(import "no imports found: the import table was not parsed")
endif()
list(FIND allowed_KERNEL32.dll GetPrivateProfileIntA at)
if(NOT tables MATCHES "GetPrivateProfileIntA")
  fault(import "does not import GetPrivateProfileIntA: the settings are not read with the platform call")
endif()

# --- code: x87 arithmetic and the calling convention of the entry points.
execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${MODULE}"
  OUTPUT_VARIABLE code RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_windows_module: ${OBJDUMP} -d ${MODULE} failed")
endif()
# Brackets would group list elements: neutralise them before splitting.
string(REPLACE ";" "," code "${code}")
string(REPLACE "[" "(" code "${code}")
string(REPLACE "]" ")" code "${code}")
string(REPLACE "\n" ";" code_lines "${code}")
# x87 instructions that only move or load exactly.
set(x87_moves fld flds fldl fldt fst fsts fstl fstp fstps fstpl fstpt fild filds fildl fildll
  fxch fldz fld1 ffree fnstsw fstsw fnstcw fldcw fwait fxam fnclex fninit fnstenv fldenv
  fnsave frstor fxsave fxrstor fchs fabs)
set(function "")
set(x87_functions "")
set(entry_points_seen "")
foreach(line IN LISTS code_lines)
  if(line MATCHES "^[0-9a-f]+ <(.+)>:$")
    set(function "${CMAKE_MATCH_1}")
    if(function MATCHES "^_(Initialize|Render|SaveSettings|OpenSettings|QueryModule)(@[0-9]+)?$")
      list(APPEND entry_points_seen ${CMAKE_MATCH_1})
      if(NOT CMAKE_MATCH_2 STREQUAL "")
        fault(calling "${function} has a stdcall-decorated name")
      endif()
    endif()
  elseif(function MATCHES "^\\.(c|d)tors")
    # MinGW's linker places the constructor and destructor pointer tables
    # in .text; their bytes are addresses, not instructions.
  elseif(line MATCHES "^ *[0-9a-f]+:\t(f[a-z0-9]*)( |$)")
    list(FIND x87_moves "${CMAKE_MATCH_1}" at)
    if(at EQUAL -1)
      list(FIND x87_functions "${function}" seen)
      if(seen EQUAL -1)
        list(APPEND x87_functions "${function}")
        fault(x87 "${function} uses the x87 instruction ${CMAKE_MATCH_1}")
      endif()
    endif()
  elseif(line MATCHES "^ *[0-9a-f]+:\tret +\\$"
         AND function MATCHES "^_(Initialize|Render|SaveSettings|OpenSettings|QueryModule)(@[0-9]+)?$")
    fault(calling "${function} removes its own arguments (ret with a count): not cdecl")
  endif()
endforeach()
foreach(name Initialize Render SaveSettings OpenSettings QueryModule)
  list(FIND entry_points_seen ${name} at)
  if(at EQUAL -1)
    fault(calling "no function _${name} in the module's symbols: its convention cannot be checked")
  endif()
endforeach()

# --- version resource
if(DEFINED VERSION)
  if(NOT WINDRES)
    message(FATAL_ERROR "check_windows_module: VERSION is set but WINDRES is not "
      "(install binutils-mingw-w64-i686)")
  endif()
  execute_process(COMMAND "${WINDRES}" -J coff -O rc "${MODULE}"
    OUTPUT_VARIABLE resources ERROR_VARIABLE resource_errors RESULT_VARIABLE rc)
  string(REGEX MATCHALL "[0-9]+" version_numbers "${VERSION}")
  list(JOIN version_numbers ", " file_version)
  if(NOT rc EQUAL 0 OR NOT resources MATCHES "VERSIONINFO")
    fault(version "no version resource (${resource_errors})")
  else()
    foreach(expected
        "FILEVERSION ${file_version}, 0"
        "PRODUCTVERSION ${file_version}, 0"
        "VALUE \"ProductName\", \"Morvane\""
        "VALUE \"FileVersion\", \"${VERSION}\""
        "VALUE \"ProductVersion\", \"${VERSION}\""
        "VALUE \"OriginalFilename\", \"Morvane.svp\""
        "VALUE \"FileDescription\", \"")
      string(FIND "${resources}" "${expected}" at)
      if(at EQUAL -1)
        fault(version "the version resource lacks ${expected}")
      endif()
    endforeach()
  endif()
endif()

# --- verdict
list(REMOVE_DUPLICATES faults)
list(SORT faults)
if(DEFINED EXPECT_FAULTS)
  set(expected ${EXPECT_FAULTS})
  list(SORT expected)
  if(NOT faults STREQUAL expected)
    message(FATAL_ERROR "check_windows_module: expected the checks '${expected}' to fail, "
      "but '${faults}' failed")
  endif()
  message(STATUS "check_windows_module: the faulty module fails exactly '${faults}'")
elseif(faults)
  message(FATAL_ERROR "check_windows_module: ${MODULE} fails: ${faults}")
else()
  set(version_note "")
  if(DEFINED VERSION)
    set(version_note ", version resource ${VERSION}")
  endif()
  message(STATUS "check_windows_module: ${MODULE}: one export at ordinal 1, "
    "${import_count} allowed imports, no x87 arithmetic, cdecl entry points${version_note}")
endif()
