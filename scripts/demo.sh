#!/usr/bin/env bash
# Renders the built-in demo piece with the module: out/demo.mp4 (video with
# its audio track) and out/demo.png (one still). Installs only what the
# demo needs (compilers, the host's libraries, ffmpeg: no cross compiler,
# Wine, test or fuzz tools), then builds only the host, the module and
# the manual page and completion that `cmake --install build/demo` takes
# (the demo preset, build/demo).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build audio host player

cmake --preset demo
cmake --build --preset demo -j "$(nproc)"
build/demo/host/morvane demo -o out "$@"
echo "demo: wrote out/demo.mp4 and out/demo.png"
