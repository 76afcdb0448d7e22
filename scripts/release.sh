#!/usr/bin/env bash
# Makes the release archive of the 32-bit Windows module:
#
#   scripts/release.sh [--windows-build DIR] [FOLDER]
#
#   FOLDER/morvane-<version>-win32.zip          (default FOLDER: out/release)
#     morvane-<version>-win32/Morvane.svp         the module (PE32 DLL, i686), without debugging sections
#     morvane-<version>-win32/morvane-sample.ini  every setting at its default, explained
#     morvane-<version>-win32/INSTALL.txt         how to install it
#     morvane-<version>-win32/SHA256SUMS          checksums of the three
#   FOLDER/morvane-<version>-win32.zip.sha256   the archive's checksum
#
# Cross-builds first (scripts/build-windows.sh), unless --windows-build
# names an existing MinGW-w64 build. The module must pass every check of
# tests/windows/check_windows_module.cmake, its version resource included.
# Text files get Windows line ends. The DLL's PE header and every file in
# the archive carry the time of the commit (scripts/source-date.sh), the
# files a fixed mode and order, so that the same commit gives the same
# archive, byte for byte, wherever and whenever it is made
# (scripts/check-reproducible.sh). Written through a temporary folder: a
# failed run leaves no partial release behind.
set -euo pipefail
cd "$(dirname "$0")/.."

windows_build=""
if [ "${1:-}" = --windows-build ]; then
  windows_build=$2
  shift 2
fi
out=${1:-out/release}

if [ -z "$windows_build" ]; then
  scripts/build-windows.sh
  windows_build=build/mingw32
fi
module=$windows_build/module/Morvane.svp
[ -f "$module" ] || { echo "release: $module: no such file" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows_build/CMakeCache.txt")
[ -n "$version" ] || { echo "release: no project version in $windows_build/CMakeCache.txt" >&2; exit 1; }

for tool in i686-w64-mingw32-objdump i686-w64-mingw32-windres i686-w64-mingw32-strip zip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "release: $tool is missing (scripts/setup.sh windows packaging)" >&2
    exit 1
  fi
done
name=morvane-$version-win32
mkdir -p "$out"
staging=$(mktemp -d "$out/.release.XXXXXX")
trap 'rm -rf "$staging"' EXIT
mkdir "$staging/$name"
crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$@"; }
stamp=$(scripts/source-date.sh)
# Debugging sections are for the build folder (about 30 % of the file).
# The symbols stay: the checks below find the entry points' code by them.
# The link leaves the PE header's time at zero (--no-insert-timestamp);
# strip writes SOURCE_DATE_EPOCH there.
SOURCE_DATE_EPOCH=$stamp i686-w64-mingw32-strip --strip-debug \
  -o "$staging/$name/Morvane.svp" "$module"
# Never ship a module that breaks the export, import, x87, calling or
# version rules.
cmake -DOBJDUMP="$(command -v i686-w64-mingw32-objdump)" \
  -DWINDRES="$(command -v i686-w64-mingw32-windres)" -DVERSION="$version" \
  -DMODULE="$staging/$name/Morvane.svp" -P tests/windows/check_windows_module.cmake
crlf module/morvane-sample.ini >"$staging/$name/morvane-sample.ini"
crlf packaging/windows/INSTALL.txt | sed "s/@VERSION@/$version/" >"$staging/$name/INSTALL.txt"
(cd "$staging/$name" && sha256sum Morvane.svp morvane-sample.ini INSTALL.txt >SHA256SUMS)

chmod 0644 "$staging/$name/"*
find "$staging/$name" -exec touch -d "@$stamp" {} +
# -X: no extra attributes (owner, times beyond the one above); the files in
# the order named.
(cd "$staging" && TZ=UTC zip -q -X "$name.zip" "$name/Morvane.svp" "$name/morvane-sample.ini" \
  "$name/INSTALL.txt" "$name/SHA256SUMS")
(cd "$staging" && sha256sum "$name.zip" >"$name.zip.sha256")

mv "$staging/$name.zip" "$staging/$name.zip.sha256" "$out/"
echo "release: $out/$name.zip"
