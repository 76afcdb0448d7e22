# Cross build for 32-bit x86 Windows with Debian's MinGW-w64
# (package g++-mingw-w64-i686). Fails at configure time, with the package
# to install, when the cross compiler is missing.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_morvane_triplet i686-w64-mingw32)
find_program(_morvane_mingw_cxx NAMES ${_morvane_triplet}-g++-posix ${_morvane_triplet}-g++ NO_CACHE)
find_program(_morvane_mingw_cc NAMES ${_morvane_triplet}-gcc-posix ${_morvane_triplet}-gcc NO_CACHE)
find_program(_morvane_mingw_rc NAMES ${_morvane_triplet}-windres NO_CACHE)
if(NOT _morvane_mingw_cxx OR NOT _morvane_mingw_cc)
  message(FATAL_ERROR
    "The 32-bit Windows cross compiler ${_morvane_triplet}-g++ was not found. "
    "Install it with: apt-get install g++-mingw-w64-i686")
endif()

set(CMAKE_C_COMPILER ${_morvane_mingw_cc})
set(CMAKE_CXX_COMPILER ${_morvane_mingw_cxx})
set(CMAKE_RC_COMPILER ${_morvane_mingw_rc})

set(CMAKE_FIND_ROOT_PATH /usr/${_morvane_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
