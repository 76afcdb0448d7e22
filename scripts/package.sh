#!/usr/bin/env bash
# Builds the Debian package of morvane and checks it with lintian:
#
#   scripts/package.sh [FOLDER]    -> FOLDER/morvane_<version>_<arch>.deb
#                                     and FOLDER/lintian.txt (default out/package)
#
# The package preset builds the host and the module for the prefix /usr
# (build/package); CPack makes the .deb from the install rules, with
# Depends computed by dpkg-shlibdeps. lintian's errors fail the script;
# its other remarks are written to lintian.txt (docs/packaging.md says why
# each one stays). A failed run leaves no package behind.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-out/package}
for tool in cpack dpkg-shlibdeps file lintian; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "package: $tool is missing (scripts/setup.sh build audio host player gstreamer packaging)" >&2
    exit 1
  fi
done

# The time the package's files carry (CPack and dpkg honour it), so that
# the same commit gives the same package (scripts/check-reproducible.sh).
SOURCE_DATE_EPOCH=$(scripts/source-date.sh)
export SOURCE_DATE_EPOCH
jobs=${MORVANE_JOBS:-$(nproc)}
cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs"

mkdir -p "$out"
staging=$(mktemp -d "$out/.package.XXXXXX")
trap 'rm -rf "$staging"' EXIT
# CPack gives the package's own members the mode of the umask.
if ! (umask 022 && cpack --config build/package/CPackConfig.cmake -B "$staging") >"$staging/cpack.log" 2>&1; then
  cat "$staging/cpack.log" >&2
  echo "package: cpack failed" >&2
  exit 1
fi
debs=("$staging"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package: cpack made no single .deb" >&2
  exit 1
fi
deb=${debs[0]}

# --pedantic and --display-info: every remark, so that none goes unseen.
status=0
lintian --fail-on error --pedantic --display-info "$deb" >"$staging/lintian.txt" 2>&1 || status=$?
# lintian warns that it runs as root on every root run; that is no remark
# on the package.
sed -i '/^running with root privileges is not recommended!$/d' "$staging/lintian.txt"
if [ "$status" -ne 0 ]; then
  cat "$staging/lintian.txt" >&2
  echo "package: lintian reports errors in $(basename "$deb")" >&2
  exit 1
fi

name=$(basename "$deb")
mv "$staging/lintian.txt" "$out/lintian.txt"
mv "$deb" "$out/$name"
echo "package: $out/$name"
cat "$out/lintian.txt"
