#!/usr/bin/env bash
# Builds the web page and serves it on this machine:
#
#   scripts/web.sh             -> prints http://127.0.0.1:8080/ and serves until Ctrl-C
#   PORT=9000 scripts/web.sh   another port (0: any free one)
#
# The page is static: build/wasm/site can be copied to any web server that
# serves .wasm files as application/wasm (docs/web.md).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
MORVANE_JOBS=${MORVANE_JOBS:-$(nproc)} scripts/build-wasm.sh >/dev/null
echo "web: serving build/wasm/site; open the address below (Ctrl-C stops)"
exec node web/tools/serve.mjs --port "${PORT:-8080}" build/wasm/site
