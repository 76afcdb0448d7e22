#!/usr/bin/env bash
# Prints the time that the files made from this tree carry, in seconds
# since 1970 (SOURCE_DATE_EPOCH): SOURCE_DATE_EPOCH itself when it is set,
# else the time of the checkout's commit, so that one commit gives the same
# files whenever and wherever it is built. Outside a git checkout (a source
# archive) it is the current time, and it says so on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  case "$SOURCE_DATE_EPOCH" in
    *[!0-9]*) echo "source-date: SOURCE_DATE_EPOCH='$SOURCE_DATE_EPOCH' is not a number of seconds" >&2; exit 1 ;;
  esac
  echo "$SOURCE_DATE_EPOCH"
elif stamp=$(git log -1 --format=%ct 2>/dev/null) && [ -n "$stamp" ]; then
  echo "$stamp"
else
  echo "source-date: not a git checkout; the files carry the current time (set SOURCE_DATE_EPOCH to choose one)" >&2
  date +%s
fi
