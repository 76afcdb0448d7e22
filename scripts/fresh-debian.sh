#!/usr/bin/env bash
# Runs a command of this project's README on a fresh Debian machine: a
# minimal system made with debootstrap (variant minbase, plus git, as a
# machine that has only cloned the repository), into which the current
# commit is cloned; the command then runs there as root in a chroot, and
# installs what it needs from the Debian archive itself.
#
#   scripts/fresh-debian.sh [OPTIONS] SUITE COMMAND [ARGUMENT...]      (as root)
#
#   scripts/fresh-debian.sh bookworm scripts/demo.sh
#   scripts/fresh-debian.sh --updates --cpus 2 trixie scripts/test.sh
#
#   SUITE            a Debian release by code name: bookworm (12), trixie (13)
#   --updates        also the release's security and stable updates, as an
#                    installed machine has them; without it the machine sees
#                    only the release as published (its latest point release)
#   --cpus N|LIST    run the command on the first N processors, or on those
#                    of a taskset LIST (2-3, 4,6), so that nproc and every
#                    build inside see that many; default: all
#   --keep           keep the machine's folder after the run (its path is
#                    printed), to look into a failure
#   --as TEXT        what the closing line calls the command (default: the
#                    command itself, on one line)
#
# Nothing is copied from this machine into the new one but the commit (a
# clone of HEAD: uncommitted changes are not in it) and what the network
# asks of every machine on it: the name server address (/etc/resolv.conf),
# and where NODE_EXTRA_CA_CERTS names one, the certificate of a proxy that
# re-signs TLS, without which npm reaches no registry through it. The
# minimal system is made once per suite and kept, as made, in
# MORVANE_FRESH_CACHE (default /var/cache/morvane/fresh-debian); it is made
# again when older than a week. Every run starts from a copy of it.
#
# Ends with one line: the release, the command, its time, on how many
# processors, and how many packages it installed, as in
#     fresh Debian 13 (trixie): scripts/demo.sh passed in 92 s on 2 processors, installing 359 packages
# Exit status: the command's; 2 for a wrong call; 75 when the Debian
# archive cannot be reached (said in one line).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

mirror=http://deb.debian.org/debian
security_mirror=http://deb.debian.org/debian-security
cache=${MORVANE_FRESH_CACHE:-/var/cache/morvane/fresh-debian}
cache_days=7
unreachable=75

usage() {
  sed -n 's/^#   //p' "$0" | head -n 1 >&2
  echo "fresh-debian: $1" >&2
  exit 2
}

updates=false
cpus=""
keep=false
as=""
while [ $# -gt 0 ]; do
  case "$1" in
    --updates) updates=true; shift ;;
    --cpus)
      [ $# -ge 2 ] || usage "--cpus needs a number"
      cpus=$2
      shift 2 ;;
    --keep) keep=true; shift ;;
    --as)
      [ $# -ge 2 ] || usage "--as needs a text"
      as=$2
      shift 2 ;;
    -*) usage "unknown option $1" ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || usage "a suite and a command are needed"
suite=$1
shift
case "$suite" in
  "" | *[!a-z]*) usage "'$suite' is not a Debian code name (bookworm, trixie)" ;;
esac
case "$cpus" in
  "") ;;
  *[!0-9,-]* | 0) usage "--cpus takes a count from 1 or a list of processors (2-3, 4,6)" ;;
  *[,-]*) taskset -c "$cpus" true 2>/dev/null || usage "no processors $cpus on this machine" ;;
  *) [ "$cpus" -le "$(nproc --all)" ] || usage "this machine has only $(nproc --all) processors"
     cpus=0-$((cpus - 1)) ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian: needs root (debootstrap, mount, chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null 2>&1 \
  || { echo "fresh-debian: debootstrap is missing (scripts/setup.sh fresh)" >&2; exit 1; }
commit=$(git -C "$repo" rev-parse HEAD)

# One short request first: without the archive nothing below can work,
# and that is no fault of the project.
if ! wget -q --spider --timeout=20 --tries=2 "$mirror/dists/$suite/InRelease" 2>/dev/null; then
  echo "fresh-debian: the Debian archive ($mirror, suite $suite) cannot be reached; no fresh $suite machine made" >&2
  exit $unreachable
fi

# The minimal system, made once per suite. A lock keeps two runs from
# making the same one at once; a new one replaces the old in one rename.
arch=$(dpkg --print-architecture)
base=$cache/$suite-$arch
mkdir -p "$cache"
exec {lock}>"$cache/$suite-$arch.lock"
flock "$lock"
if [ ! -f "$base/.made" ] || [ -n "$(find "$base/.made" -mtime +"$cache_days")" ]; then
  echo "fresh-debian: making the minimal $suite system (debootstrap, kept in $base)"
  fresh=$(mktemp -d "$cache/.$suite-$arch.XXXXXX")
  if ! debootstrap --variant=minbase --include=git --arch="$arch" "$suite" "$fresh" "$mirror" \
      >"$fresh.log" 2>&1; then
    tail -n 20 "$fresh.log" >&2
    rm -rf "$fresh" "$fresh.log"
    echo "fresh-debian: debootstrap of $suite failed" >&2
    exit 1
  fi
  rm -f "$fresh.log" "$fresh/etc/resolv.conf" "$fresh/etc/hostname"
  touch "$fresh/.made"
  rm -rf "$base"
  mv "$fresh" "$base"
fi
exec {lock}>&-

root=$(mktemp -d /var/tmp/morvane-fresh-"$suite".XXXXXX)
mounted=()
cleanup() {
  local status=$? failed=0 point pid
  # What the command left running (a server, a virtual display) would keep
  # the mounts busy: end it, and only it.
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    if [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    point=${mounted[i]}
    umount -R "$point" 2>/dev/null || umount -R -l "$point" || failed=1
  done
  if $keep; then
    echo "fresh-debian: the machine is kept in $root" >&2
  elif [ "$failed" -eq 0 ] && ! grep -qF " $root/" /proc/mounts; then
    # Never remove the tree while anything is still mounted in it: /dev is.
    rm -rf "$root"
  else
    echo "fresh-debian: $root still has mounts; not removed" >&2
  fi
  exit "$status"
}
trap cleanup EXIT

cp -a "$base/." "$root/"
rm -f "$root/.made"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
network_ca=()
if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f "$NODE_EXTRA_CA_CERTS" ]; then
  cp "$NODE_EXTRA_CA_CERTS" "$root/etc/network-proxy-ca.crt"
  network_ca=(NODE_EXTRA_CA_CERTS=/etc/network-proxy-ca.crt)
fi
{
  echo "deb $mirror $suite main"
  if $updates; then
    echo "deb $mirror $suite-updates main"
    echo "deb $security_mirror $suite-security main"
  fi
} >"$root/etc/apt/sources.list"
rm -rf "$root/etc/apt/sources.list.d/"*

for point in proc sys dev; do
  mount --rbind "/$point" "$root/$point"
  mount --make-rslave "$root/$point"
  mounted+=("$root/$point")
done

# The machine's own git clones the commit, from this repository's object
# store shown to it read-only for the clone alone.
mkdir "$root/mnt/origin"
mount --bind -o ro "$(git -C "$repo" rev-parse --path-format=absolute --git-common-dir)" "$root/mnt/origin"
mounted+=("$root/mnt/origin")
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  sh -c "git clone --quiet --no-checkout /mnt/origin /root/morvane && git -C /root/morvane checkout --quiet --detach $commit"
umount "$root/mnt/origin"
unset 'mounted[-1]'
rmdir "$root/mnt/origin"

packages_before=$(chroot "$root" dpkg-query -W -f='.\n' | wc -l)
affinity=()
if [ -n "$cpus" ]; then
  affinity=(taskset -c "$cpus")
fi
echo "fresh-debian: $suite ($($updates && echo with || echo without) updates), commit ${commit:0:12}: $*"
start=$(date +%s)
status=0
# MORVANE_FRESH_MACHINE tells scripts/test.sh inside not to make fresh
# machines of its own.
"${affinity[@]}" chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 MORVANE_FRESH_MACHINE="$suite" "${network_ca[@]}" \
  bash -c 'cd /root/morvane && exec "$@"' fresh-debian "$@" || status=$?
seconds=$(($(date +%s) - start))
packages=$(($(chroot "$root" dpkg-query -W -f='.\n' | wc -l) - packages_before))
verdict=passed
[ "$status" -eq 0 ] || verdict="failed (exit status $status)"
# The release's number, as the machine itself gives it (unstable has none).
release=$(sed -n 's/^VERSION_ID="\{0,1\}\([0-9.]*\)"\{0,1\}$/\1/p' "$root/etc/os-release" 2>/dev/null || true)
if [ -z "$as" ]; then
  as=$(printf '%s' "$*" | tr -s '[:space:]' ' ')
fi
echo "fresh Debian ${release:+$release }($suite): $as $verdict in $seconds s on $("${affinity[@]}" nproc) processors, installing $packages packages"
exit "$status"
