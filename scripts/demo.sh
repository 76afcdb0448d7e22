#!/usr/bin/env bash
# Renders the built-in demo piece with the module: out/demo.mp4 (video with
# its audio track) and out/demo.png (one still). Installs what is missing,
# then builds the release preset (module and host).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake --preset release
cmake --build --preset release -j "$(nproc)" --target morvane
build/release/host/morvane demo -o out "$@"
echo "demo: wrote out/demo.mp4 and out/demo.png"
