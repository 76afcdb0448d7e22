#!/usr/bin/env bash
# The checks before a release, too long for every test run (an hour or more
# on two processors): the commit (HEAD) gives the same Windows archive and
# Debian package from two clones (scripts/check-reproducible.sh), and the
# README's test command passes on a fresh Debian 13 and a fresh Debian 12,
# each as released (scripts/fresh-debian.sh). Every run of scripts/test.sh
# already makes the demo on both.
#
#   scripts/release-check.sh            (as root)
#
# The test runs' whole output is kept in build/fresh-debian/SUITE-test.log;
# each ends with one line: its time, processors and packages installed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
echo "== the same files from two clones"
scripts/check-reproducible.sh

mkdir -p build/fresh-debian
status=0
for suite in trixie bookworm; do
  echo "== scripts/test.sh on a fresh $suite"
  log=build/fresh-debian/$suite-test.log
  if scripts/fresh-debian.sh "$suite" scripts/test.sh >"$log" 2>&1; then
    tail -n 1 "$log"
  else
    tail -n 40 "$log"
    echo "release-check: scripts/test.sh fails on a fresh $suite (log: $log)" >&2
    status=1
  fi
done
exit $status
