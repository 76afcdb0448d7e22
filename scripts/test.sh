#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test.
# First the README's demo command, for the commit (HEAD), on two fresh
# Debian machines (scripts/fresh-debian.sh): Debian 13 and Debian 12, each
# as released, without its security and stable updates, so that a header
# or a package name that only the machine at hand has fails here (when the
# Debian archive cannot be reached, one line says so and the rest goes on).
# Then the fuzz targets over their seed corpus and for 15 seconds of new inputs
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

# The README's first command on a fresh machine of each release a user may
# have, and the install that the README names after it. Inside such a
# machine (a release check runs this very script there), no machines of
# its own.
fresh_demo() {
  local log=build/fresh-debian/$1-demo.log status=0
  mkdir -p build/fresh-debian
  scripts/fresh-debian.sh --as "demo and install" "$1" bash -c \
    'scripts/demo.sh && cmake --install build/demo --prefix ~/.local && ~/.local/bin/morvane info' \
    >"$log" 2>&1 || status=$?
  case $status in
    0) tail -n 1 "$log" ;;
    75) grep -m 1 'cannot be reached' "$log" ;;
    *) tail -n 40 "$log"; echo "test: scripts/demo.sh fails on a fresh $1 (log: $log)" >&2; exit 1 ;;
  esac
}
echo "== fresh Debian machines"
if [ -n "${MORVANE_FRESH_MACHINE:-}" ]; then
  echo "test: this is a fresh $MORVANE_FRESH_MACHINE machine; no fresh machines inside it"
elif [ "$(id -u)" -ne 0 ]; then
  echo "test: fresh Debian machines need root (debootstrap, chroot); none made"
else
  fresh_demo trixie
  fresh_demo bookworm
fi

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
