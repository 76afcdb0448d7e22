#!/usr/bin/env bash
# The manual page that the build installs: it is the program's own
# `--manual` output, renders without a single warning, and documents every
# command and every option that `--help` shows, the exit statuses, the
# environment and the files.
#
#   manual_page_test.sh MORVANE PAGE.1.gz
set -euo pipefail
program=$1
page=$2
fail() { echo "manual_page_test: $*" >&2; exit 1; }
command -v man >/dev/null || fail "man is missing (install man-db: scripts/setup.sh)"

work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-manual.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$program" --manual >"$work/fresh.1"
gzip -dc "$page" >"$work/installed.1"
cmp -s "$work/fresh.1" "$work/installed.1" || fail "$page is not what '$program --manual' prints now"

# groff's and man's warnings all go to standard error.
MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$work/installed.1" >"$work/page.txt" 2>"$work/warnings.txt"
[ ! -s "$work/warnings.txt" ] || { cat "$work/warnings.txt"; fail "the page renders with warnings"; }
section() { awk -v s="$1" '$0 == s {on = 1; next} /^[A-Z]/ {on = 0} on' "$work/page.txt"; }

for title in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS" ENVIRONMENT FILES; do
  grep -qx "$title" "$work/page.txt" || fail "no section $title"
done

# Every command of the whole tree (as the help of each command names the
# ones under it), and every option of each command's help, stands in the
# command's part of COMMANDS; each command that takes no others has a line
# in the SYNOPSIS.
. "$(dirname "$0")/command_tree.sh"
mapfile -t commands < <(command_tree)
[ ${#commands[@]} -gt 0 ] || fail "no commands found in --help"
section COMMANDS >"$work/commands.txt"
for command in "${commands[@]}"; do
  read -ra words <<<"$command"
  awk -v c="   $command" '$0 == c {on = 1; next} /^   [a-z]/ {on = 0} on' "$work/commands.txt" >"$work/one.txt"
  [ -s "$work/one.txt" ] || fail "command $command is not documented"
  if ! "$program" "${words[@]}" --help | grep -q '^Subcommands:'; then
    section SYNOPSIS | tr -s ' \n' ' ' | grep -qF "morvane $command [OPTIONS]" ||
      fail "command $command has no synopsis"
  fi
  mapfile -t options < <("$program" "${words[@]}" --help | grep -oE '^  +(-[a-zA-Z],)?--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+$')
  for option in "${options[@]}"; do
    [ "$option" = --help ] && continue
    grep -qE -- "(^|[ ,])$option( |,|\$)" "$work/one.txt" || fail "$command $option is not documented"
  done
done
for option in --version --help-all; do
  section OPTIONS | grep -qE -- "^ +$option\$" || fail "the program's $option is not documented"
done

# Every exit status the program uses (host/process/host_error.h, and the three signals).
for status in 0 1 2 3 4 5 129/130/143; do
  section "EXIT STATUS" | grep -qE "^ +$status( |\$)" || fail "exit status $status is not documented"
done
section ENVIRONMENT | grep -qE '^ +MORVANE_MODULE$' || fail "MORVANE_MODULE is not documented"
section FILES | grep -qE 'Morvane\.svp$' || fail "the module's place is not documented"
section FILES | grep -qE 'morvane-sample\.ini$' || fail "the sample settings are not documented"
echo "manual_page_test: ${#commands[@]} commands documented, no warnings"
