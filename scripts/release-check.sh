#!/usr/bin/env bash
# The checks before a release, too long for every test run (an hour or more
# on two processors): the commit (HEAD) gives the same Windows archive and
# Debian package from two clones (scripts/check-reproducible.sh), and the
# README's test command passes on a fresh Debian 13 and a fresh Debian 12,
# each as released (scripts/fresh-debian.sh). Every run of scripts/test.sh
# already makes the demo on both.
#
#   scripts/release-check.sh [--cpus N|LIST]        (as root)
#
#   --cpus N|LIST   the fresh machines' test runs on the first N processors,
#                   or on those of a taskset LIST (scripts/fresh-debian.sh);
#                   default: all. The two clones build with MORVANE_JOBS
#                   jobs (default: every processor), as scripts/release.sh
#                   and scripts/package.sh do.
#
# The test runs' whole output is kept in build/fresh-debian/SUITE-test.log;
# each ends with one line: its time, processors and packages installed.
set -euo pipefail
cd "$(dirname "$0")/.."

cpus=()
if [ "${1:-}" = --cpus ]; then
  [ $# -ge 2 ] || { echo "release-check: --cpus needs a number or a list" >&2; exit 2; }
  cpus=(--cpus "$2")
  shift 2
fi
[ $# -eq 0 ] || { echo "usage: scripts/release-check.sh [--cpus N|LIST]" >&2; exit 2; }

scripts/setup.sh
echo "== the same files from two clones"
scripts/check-reproducible.sh

mkdir -p build/fresh-debian
status=0
for suite in trixie bookworm; do
  echo "== scripts/test.sh on a fresh $suite"
  log=build/fresh-debian/$suite-test.log
  if scripts/fresh-debian.sh "${cpus[@]}" "$suite" scripts/test.sh >"$log" 2>&1; then
    tail -n 1 "$log"
  else
    tail -n 40 "$log"
    echo "release-check: scripts/test.sh fails on a fresh $suite (log: $log)" >&2
    status=1
  fi
done
exit $status
