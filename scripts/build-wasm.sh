#!/usr/bin/env bash
# Builds the web page's WebAssembly files with Clang for wasm32-wasi through
# the wasm CMake preset, and stages the static site:
#
#   scripts/build-wasm.sh      -> build/wasm/site/ (index.html, *.js, morvane.wasm, analysis.wasm)
#
# Fails, naming the packages to install, when the toolchain is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${MORVANE_JOBS:-$(nproc)}
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs"

for file in build/wasm/site/morvane.wasm build/wasm/site/analysis.wasm build/wasm/site/index.html; do
  if [ ! -f "$file" ]; then
    echo "build-wasm: $file was not produced" >&2
    exit 1
  fi
done
echo "build-wasm: build/wasm/site"
