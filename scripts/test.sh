#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test:
# the fuzz targets over their seed corpus and for 15 seconds of new inputs
# each, the GCC release build, and the whole suite again under Clang's
# address and undefined-behaviour sanitizers. The 32-bit Windows module and
# its test programs are cross-built first; both suites run them under Wine
# against their Linux twins. The web page's WebAssembly files are built
# too, and playwright-core installed from the lock file (npm ci); both suites
# compare them with the native module and host under Node and in Chromium.
# The suites run last, so the run ends on ctest's summary.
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

echo "== wasm"
npm ci --no-audit --no-fund --loglevel=error
MORVANE_JOBS=$jobs scripts/build-wasm.sh
wasm_build="-DMORVANE_WASM_BUILD_DIR=$PWD/build/wasm"

echo "== fuzz"
FUZZ_BUILD_JOBS=$jobs scripts/fuzz.sh

run_preset release "$windows_build" "$wasm_build"
run_preset sanitize "$windows_build" "$wasm_build"

# The benchmarks are run by hand (docs/performance.md), but built here so
# that a change elsewhere cannot leave them behind.
echo "== bench (built, not run)"
cmake --preset bench
cmake --build --preset bench -j "$jobs"
