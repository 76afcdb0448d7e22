#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test:
# the GCC release build, and the whole suite again under Clang's address and
# undefined-behaviour sanitizers, then the fuzz targets over their seed
# corpus and for about a minute of new inputs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)

run_preset() {
  local preset=$1
  echo "== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

run_preset release
run_preset sanitize
echo "== fuzz"
FUZZ_BUILD_JOBS=$jobs scripts/fuzz.sh
