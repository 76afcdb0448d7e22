#!/usr/bin/env bash
# Cross-builds Morvane.svp for 32-bit Windows (a PE32 DLL for i686) with
# Debian's MinGW-w64, through the mingw32 CMake preset, together with the
# Windows test programs that the Linux test suite runs under Wine.
#
#   scripts/build-windows.sh        -> build/mingw32/module/Morvane.svp
#
# Fails, naming the package to install, when the cross compiler is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 && ! command -v i686-w64-mingw32-g++ >/dev/null 2>&1; then
  echo "build-windows: the cross compiler i686-w64-mingw32-g++ is missing; install g++-mingw-w64-i686 (scripts/setup.sh)" >&2
  exit 1
fi

jobs=${MORVANE_JOBS:-$(nproc)}
cmake --preset mingw32
cmake --build --preset mingw32 -j "$jobs"

module=build/mingw32/module/Morvane.svp
if [ ! -f "$module" ]; then
  echo "build-windows: $module was not produced" >&2
  exit 1
fi
echo "build-windows: $module"
