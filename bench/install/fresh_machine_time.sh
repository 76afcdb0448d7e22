#!/usr/bin/env bash
# Times one of the two set-up commands (scripts/demo.sh or scripts/test.sh)
# on a fresh Debian 12: a minimal bookworm system made with debootstrap
# (variant minbase, plus git and CA certificates, as a machine that has
# just cloned the repository has), with the same package sources as this
# machine, into which the current commit is cloned. The command then
# installs every package it needs from the network, builds and runs, inside
# a chroot, on CPUS cores (taskset, so nproc says CPUS too).
#
#   bench/install/fresh_machine_time.sh demo|test [CPUS]     (root; CPUS 6)
#
# Prints the wall time of the command and of its package installation.
# Needs debootstrap and about 6 GB in /var/tmp; removes the system after.
set -euo pipefail
what=$1
cpus=${2:-6}
case $what in demo | test) ;; *) echo "usage: $0 demo|test [CPUS]" >&2; exit 2 ;; esac
[ "$(id -u)" -eq 0 ] || { echo "fresh_machine_time: needs root (debootstrap, chroot)" >&2; exit 1; }
repo=$(cd "$(dirname "$0")/../.." && pwd)

root=$(mktemp -d /var/tmp/morvane-fresh.XXXXXX)
mounted=()
cleanup() {
  local status=0 point
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    point=${mounted[i]}
    umount -R "$point" 2>/dev/null || umount -R -l "$point" || status=1
  done
  # Never remove the tree while anything is still mounted in it: /dev is.
  if [ "$status" -eq 0 ] && ! grep -qF " $root/" /proc/mounts; then
    rm -rf "$root"
  else
    echo "fresh_machine_time: $root still has mounts; not removed" >&2
  fi
}
trap cleanup EXIT

debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" \
  http://deb.debian.org/debian >"$root.debootstrap.log" 2>&1 \
  || { tail -n 20 "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log" "$root/etc/apt/sources.list"
cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
git clone --quiet "$repo" "$root/root/morvane"

for point in proc sys dev; do
  mount --rbind "/$point" "$root/$point"
  mount --make-rslave "$root/$point"
  mounted+=("$root/$point")
done

last_cpu=$((cpus - 1))
start=$(date +%s)
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  taskset -c "0-$last_cpu" bash -c "cd /root/morvane && scripts/$what.sh" >"/var/tmp/morvane-fresh-$what.log" 2>&1 \
  || { tail -n 40 "/var/tmp/morvane-fresh-$what.log"; echo "fresh_machine_time: scripts/$what.sh failed" >&2; exit 1; }
end=$(date +%s)
packages=$(grep -c '^Setting up ' "/var/tmp/morvane-fresh-$what.log" || true)
echo "fresh_machine_time: scripts/$what.sh took $((end - start)) s on $cpus cores, installing $packages packages (log: /var/tmp/morvane-fresh-$what.log)"
