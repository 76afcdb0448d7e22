#!/usr/bin/env bash
# Checks that one commit gives the same release files, byte for byte: the
# Windows archive of scripts/release.sh and the Debian package of
# scripts/package.sh, each made in two fresh clones of the commit, in
# folders of different names and depths, one after the other (so at
# different times), under different umasks and time zones. Part of the
# release check (scripts/release-check.sh): too long for every test run,
# as it builds the module, the host and the package twice.
#
#   scripts/check-reproducible.sh [COMMIT]     (default HEAD)
#
# Prints the checksums of both files when they agree; otherwise names the
# file and what differs in it (the members of the archive or the package,
# with their sizes and checksums), keeps both clones to look into, and
# fails. Otherwise the clones are removed after.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse --verify "${1:-HEAD}^{commit}")

work=$(mktemp -d "${TMPDIR:-/var/tmp}/morvane-reproducible.XXXXXX")
keep=false
trap '$keep || rm -rf "$work"' EXIT
clones=("$work/a/morvane" "$work/second/clone/of/morvane-$commit")
settings=("umask 022; export TZ=UTC" "umask 002; export TZ=Pacific/Kiritimati")

for i in 0 1; do
  clone=${clones[i]}
  echo "check-reproducible: building commit ${commit:0:12} in $clone"
  git clone --quiet --no-checkout "$repo" "$clone"
  git -C "$clone" checkout --quiet --detach "$commit"
  if ! (cd "$clone" && eval "${settings[i]}" && scripts/release.sh out/release && scripts/package.sh out/package) \
      >"$work/build-$i.log" 2>&1; then
    tail -n 30 "$work/build-$i.log" >&2
    echo "check-reproducible: the release files of $clone could not be made" >&2
    exit 1
  fi
done

# What a file holds, member by member, to show where two copies differ:
# its own listing (times, modes, sizes) and a checksum per file inside.
members() {
  local file=$1 member unpacked
  unpacked=$(mktemp -d "$work/unpacked.XXXXXX")
  case "$file" in
    *.zip)
      unzip -Z -v "$file" | grep -E '^(Central directory entry|  file last modified|  32-bit CRC|  compressed size|  uncompressed size|  Unix file attributes|  There is)'
      unzip -q "$file" -d "$unpacked"
      ;;
    *.deb)
      ar tv "$file"
      for member in $(ar t "$file"); do
        echo "$member $(ar p "$file" "$member" | sha256sum | cut -d' ' -f1)"
      done
      dpkg-deb --ctrl-tarfile "$file" | tar -tv --full-time
      dpkg-deb --fsys-tarfile "$file" | tar -tv --full-time
      dpkg-deb -x "$file" "$unpacked"
      dpkg-deb -e "$file" "$unpacked/DEBIAN"
      ;;
  esac
  (cd "$unpacked" && find . -type f -exec sha256sum {} + | sort -k 2)
}

status=0
made=()
for kind in release package; do
  first=("${clones[0]}/out/$kind/"*.{zip,deb})
  for file in "${first[@]}"; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    other=${clones[1]}/out/$kind/$name
    if [ ! -f "$other" ]; then
      echo "check-reproducible: the second clone made no $name" >&2
      status=1
    elif cmp -s "$file" "$other"; then
      made+=("$(sha256sum "$file" | cut -d' ' -f1)  $name")
    else
      echo "check-reproducible: $name differs between the two clones:" >&2
      diff <(members "$file") <(members "$other") >&2 || true
      status=1
    fi
  done
done
[ ${#made[@]} -eq 2 ] || [ "$status" -ne 0 ] || { echo "check-reproducible: expected a zip and a .deb" >&2; status=1; }
if [ "$status" -eq 0 ]; then
  echo "check-reproducible: commit ${commit:0:12} gives the same files from two clones:"
  printf '  %s\n' "${made[@]}"
else
  keep=true
  echo "check-reproducible: both clones and their files are kept in $work" >&2
fi
exit $status
