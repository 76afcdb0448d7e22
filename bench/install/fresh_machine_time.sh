#!/usr/bin/env bash
# Times the README's set-up commands (scripts/demo.sh, scripts/test.sh) on
# fresh Debian machines, as a new user would run them: each in a minimal
# system of its release made by scripts/fresh-debian.sh (debootstrap
# minbase plus git, the commit cloned in, every package downloaded from the
# Debian archive), on the first CPUS processors (or on a taskset list, 2-3,
# so that two runs can share a machine without sharing processors).
#
#   bench/install/fresh_machine_time.sh demo|test [CPUS [SUITE...]]
#                                        (root; CPUS 2, SUITEs trixie bookworm)
#
# Prints, for each suite, scripts/fresh-debian.sh's line (the command's
# wall time, its processors and the packages it installed), with the
# processor model and the machine's load (uptime) before and after: the
# machine may be shared, and the figures are then upper bounds. Each
# command's whole output is kept in /var/tmp/morvane-fresh-SUITE-COMMAND.log.
# The minimal systems are made once and kept (scripts/fresh-debian.sh); the
# time of the command does not include making them.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
what=${1:-}
case $what in demo | test) ;; *) echo "usage: $0 demo|test [CPUS [SUITE...]]" >&2; exit 2 ;; esac
cpus=${2:-2}
suites=("${@:3}")
[ ${#suites[@]} -gt 0 ] || suites=(trixie bookworm)

echo "fresh_machine_time: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc --all) processors; processors used: $cpus"
status=0
for suite in "${suites[@]}"; do
  log=/var/tmp/morvane-fresh-$suite-$what.log
  echo "fresh_machine_time: load before: $(uptime | sed 's/.*load average/load average/')"
  if "$repo/scripts/fresh-debian.sh" --cpus "$cpus" "$suite" "scripts/$what.sh" >"$log" 2>&1; then
    tail -n 1 "$log"
  else
    tail -n 20 "$log"
    status=1
  fi
  echo "fresh_machine_time: load after:  $(uptime | sed 's/.*load average/load average/')"
done
exit $status
