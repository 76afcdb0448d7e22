#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test:
# the fuzz targets over their seed corpus and for 15 seconds of new inputs
# each, the GCC release build, and the whole suite again under Clang's
# address and undefined-behaviour sanitizers. The 32-bit Windows module and
# its test programs are cross-built first; both suites run them under Wine
# against their Linux twins. The suites run last, so the run ends on
# ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)

run_preset() {
  local preset=$1
  shift
  echo "== $preset"
  cmake --preset "$preset" "$@"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

echo "== mingw32"
MORVANE_JOBS=$jobs scripts/build-windows.sh
windows_build="-DMORVANE_WINDOWS_BUILD_DIR=$PWD/build/mingw32"

echo "== fuzz"
FUZZ_BUILD_JOBS=$jobs scripts/fuzz.sh

run_preset release "$windows_build"
run_preset sanitize "$windows_build"
