#!/usr/bin/env bash
# Makes the Windows release archive from the MinGW-w64 build
# (scripts/release.sh), checks what it holds and its checksums, unpacks
# it, checks the unpacked DLL (version resource included), and plays the
# scenario host under Wine with that DLL against the Linux module.
#
#   check_release_archive.sh SOURCE_DIR WINDOWS_BUILD_DIR VERSION WINE
#                            LINUX_SCENARIO_HOST LINUX_MODULE
set -euo pipefail
source_dir=$1
windows_build=$2
version=$3
wine=$4
linux_host=$5
linux_module=$6
fail() { echo "check_release_archive: $*" >&2; exit 1; }

if [ -z "$windows_build" ]; then
  echo "skipped: MORVANE_WINDOWS_BUILD_DIR is empty"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-release.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$source_dir/scripts/release.sh" --windows-build "$windows_build" "$work/out" >"$work/release.log" 2>&1 \
  || { cat "$work/release.log"; fail "scripts/release.sh failed"; }
name=morvane-$version-win32
zip=$work/out/$name.zip
[ -f "$zip" ] || fail "no $name.zip: $(ls "$work/out")"
[ "$(ls "$work/out" | tr '\n' ' ')" = "$name.zip $name.zip.sha256 " ] || fail "other files: $(ls "$work/out")"
(cd "$work/out" && sha256sum --quiet -c "$name.zip.sha256") || fail "the archive's checksum does not match"

listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
expected="$name/INSTALL.txt $name/Morvane.svp $name/SHA256SUMS $name/morvane-sample.ini "
[ "$listed" = "$expected" ] || fail "the archive holds '$listed', not '$expected'"
mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip")
folder=$work/unpacked/$name
(cd "$folder" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
# The build's DLL without its debugging sections, stamped with the commit's
# time (the PE header's TimeDateStamp, 8 bytes into the header that the
# word at 0x3c points to); the export table keeps the link's zero.
built=$windows_build/module/Morvane.svp
stamp=$("$source_dir/scripts/source-date.sh")
SOURCE_DATE_EPOCH=$stamp i686-w64-mingw32-strip --strip-debug -o "$work/stripped.svp" "$built"
cmp -s "$folder/Morvane.svp" "$work/stripped.svp" || fail "the archived DLL is not the build's, stripped"
pe_header=$(od -An -tu4 -j 60 -N 4 "$folder/Morvane.svp" | tr -d ' ')
pe_time=$(od -An -tu4 -j $((pe_header + 8)) -N 4 "$folder/Morvane.svp" | tr -d ' ')
[ "$pe_time" = "$stamp" ] || fail "the DLL's PE header says $pe_time, not the commit's time $stamp"
export_time=$(i686-w64-mingw32-objdump -p "$folder/Morvane.svp" | sed -n 's/^Time\/Date stamp[[:space:]]*\([0-9a-f]*\)$/\1/p')
[ "$export_time" = 0 ] || fail "the DLL's export table carries the time $export_time, not zero"
if i686-w64-mingw32-objdump -h "$folder/Morvane.svp" | grep -q '\.debug'; then
  fail "the archived DLL still holds debugging sections"
fi
for text in INSTALL.txt morvane-sample.ini SHA256SUMS; do
  [ "$text" = SHA256SUMS ] && continue
  if grep -q $'[^\r]$' "$folder/$text" || ! grep -q $'\r$' "$folder/$text"; then
    fail "$text does not have Windows line ends throughout"
  fi
done
grep -q "Morvane.svp $version" "$folder/INSTALL.txt" || fail "INSTALL.txt does not name version $version"

cmake -DOBJDUMP="$(command -v i686-w64-mingw32-objdump)" -DWINDRES="$(command -v i686-w64-mingw32-windres)" \
  -DVERSION="$version" -DMODULE="$folder/Morvane.svp" \
  -P "$source_dir/tests/windows/check_windows_module.cmake" || fail "the unpacked DLL fails its checks"

cmake -DMODE=scenario "-DWINE=$wine" "-DWINDOWS_BUILD_DIR=$windows_build" \
  "-DWINDOWS_MODULE=$folder/Morvane.svp" "-DLINUX_PROGRAM=$linux_host" "-DLINUX_MODULE=$linux_module" \
  "-DWORK_DIR=$work/wine" -P "$source_dir/tests/windows/compare_under_wine.cmake" \
  || fail "the unpacked DLL does not play the scenarios like the Linux module"
echo "check_release_archive: $name.zip checked, unpacked and played under Wine"
