#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), checks its metadata and
# contents, installs it on this machine with apt-get, runs the installed
# program, and removes it again: every file it brought must be gone.
#
#   debian_package_test.sh SOURCE_DIR VERSION
#
# Installing needs root: run as another user, the test is skipped (77).
# It holds a machine-wide lock from install to removal, so that two runs
# (two work trees on one machine) never install over each other.
set -euo pipefail
source_dir=$1
version=$2
skip=77
fail() { echo "debian_package_test: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
  echo "debian_package_test: skipped: installing a package needs root"
  exit $skip
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-deb.XXXXXX")
installed_by_us=0
cleanup() {
  if [ "$installed_by_us" -eq 1 ]; then
    apt-get -o DPkg::Lock::Timeout=600 -y -q purge morvane >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

MORVANE_JOBS=${MORVANE_JOBS:-4} "$source_dir/scripts/package.sh" "$work/out" >"$work/package.log" 2>&1 \
  || { tail -n 40 "$work/package.log"; fail "scripts/package.sh failed"; }
arch=$(dpkg --print-architecture)
deb="$work/out/morvane_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in $work/out: $(ls "$work/out")"

# lintian: no errors (package.sh fails on those), and every other remark is
# one that docs/packaging.md explains.
while read -r tag; do
  grep -qF "\`$tag\`" "$source_dir/docs/packaging.md" || fail "lintian remark $tag is not explained in docs/packaging.md"
done < <(sed -nE 's/^[WIPX]: morvane: ([a-z0-9-]+).*/\1/p' "$work/out/lintian.txt" | sort -u)
if grep -qE '^E:' "$work/out/lintian.txt"; then fail "lintian errors"; fi

# Metadata.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = morvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for needed in ffmpeg libc6 libstdc++6 libsndfile1 libspng0 libsdl2-2.0-0 libyuv0 \
    libgstreamer1.0-0 libgstreamer-plugins-base1.0-0; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
[ -n "$(field Description)" ] || fail "no Description"
dpkg-deb --info "$deb" >"$work/info.txt"
grep -q ' Description: ' "$work/info.txt" || fail "dpkg-deb --info shows no description"
# Only files are put in place: no maintainer scripts.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort >"$work/control-files.txt"
[ "$(tr '\n' ' ' <"$work/control-files.txt")" = "control md5sums " ] \
  || fail "control files besides control and md5sums: $(tr '\n' ' ' <"$work/control-files.txt")"

# Contents.
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents.txt"
module=$(grep -E '/Morvane\.svp$' "$work/contents.txt" || true)
[ -n "$module" ] || fail "the package holds no Morvane.svp"
plugin="$(pkg-config --variable pluginsdir gstreamer-1.0)/libgstmorvane.so"
for file in /usr/bin/morvane "$plugin" /usr/libexec/morvane/morvane-module-process \
    /usr/share/man/man1/morvane.1.gz \
    /usr/share/bash-completion/completions/morvane /usr/share/doc/morvane/copyright \
    /usr/share/doc/morvane/changelog.gz /usr/share/doc/morvane/morvane-sample.ini \
    /usr/share/doc/morvane/README.md /usr/share/doc/morvane/docs/host.md; do
  grep -qxF "$file" "$work/contents.txt" || fail "the package holds no $file"
done
if grep -vE '^/usr/' "$work/contents.txt" | grep -v '^/$'; then fail "files outside /usr"; fi

# Install, run, remove: under the lock, so that no other run interleaves.
exec 9>/tmp/morvane-debian-package-test.lock
flock -w 900 9 || fail "another run holds /tmp/morvane-debian-package-test.lock"
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -q --no-install-recommends)
installed_by_us=1
"${apt[@]}" install "$deb" >"$work/apt-install.log" 2>&1 \
  || { cat "$work/apt-install.log"; fail "apt-get install failed"; }

mkdir "$work/run"
cd "$work/run"
/usr/bin/morvane --version | grep -qE "^morvane ${version//./\\.}( |\$)" || fail "installed --version: $(/usr/bin/morvane --version)"
/usr/bin/morvane info | grep -qxF "file:          $module" || fail "the installed program does not load $module"
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=330:duration=1" -ac 2 tone.wav
/usr/bin/morvane snapshot tone.wav --at 0.5 --size 64x48 -o still.png || fail "installed snapshot failed"
[ "$(head -c 8 still.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "still.png is no PNG"
[ "$(man -w morvane)" = /usr/share/man/man1/morvane.1.gz ] || fail "man does not find morvane(1)"
# GStreamer finds the plugin in its own folder (a registry of this run's
# own, not root's), and the plugin its module and the module's program.
export GST_REGISTRY="$work/registry.bin"
gst-inspect-1.0 morvane >inspect.txt 2>&1 || { cat inspect.txt; fail "gst-inspect-1.0 morvane failed"; }
grep -qF "Default: \"$module\"" inspect.txt || { cat inspect.txt; fail "the plugin's default module is not $module"; }
gst-launch-1.0 -q filesrc location=tone.wav ! decodebin ! audioconvert ! audioresample ! morvane \
  ! video/x-raw,width=64,height=48 ! videoconvert ! pngenc snapshot=true ! filesink location=frame.png \
  >launch.txt 2>&1 || { cat launch.txt; fail "gst-launch-1.0 with the installed plugin failed"; }
[ "$(head -c 8 frame.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "frame.png is no PNG"
unset GST_REGISTRY

dpkg -L morvane >"$work/listed.txt"
"${apt[@]}" purge morvane >"$work/apt-remove.log" 2>&1 \
  || { cat "$work/apt-remove.log"; fail "apt-get purge failed"; }
installed_by_us=0
if dpkg-query -W -f='${Status}' morvane 2>/dev/null | grep -q 'installed'; then
  fail "morvane is still installed"
fi
left=""
while read -r path; do
  # Shared folders such as /usr/bin stay; the package's own ones must go.
  if [ -f "$path" ] || [ -L "$path" ]; then
    left+=" $path"
  elif [ -d "$path" ] && [ -z "$(dpkg -S "$path" 2>/dev/null)" ]; then
    left+=" $path/"
  fi
done <"$work/listed.txt"
[ -z "$left" ] || fail "left behind after removal:$left"
echo "debian_package_test: $(basename "$deb") installed, ran and was removed without a trace"
