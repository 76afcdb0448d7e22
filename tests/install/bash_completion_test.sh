#!/usr/bin/env bash
# The bash completion that the build installs: it is the program's own
# `--bash-completion` output, and in a real bash it completes commands,
# every option that each command's --help shows, the values of options
# with a fixed set, and file names where the value is one.
#
#   bash_completion_test.sh MORVANE COMPLETION_FILE
set -euo pipefail
program=$1
script=$(realpath "$2")
fail() { echo "bash_completion_test: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$program" --bash-completion >"$work/fresh"
cmp -s "$work/fresh" "$script" || fail "$script is not what '$program --bash-completion' prints now"

# complete WORDS...: what bash offers for the last word (empty: a new word),
# the program named as $as (morvane unless set).
complete_words() {
  (cd "$work/files" && bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _morvane
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$script" "${as:-morvane}" "$@")
}
expect() {
  local want=$1; shift
  local got
  got=$(complete_words "$@" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$want" ] || fail "morvane $* <TAB>: got '$got', expected '$want'"
}
mkdir -p "$work/files/clips"
touch "$work/files/song.flac" "$work/files/settings.ini"

expect "render" ren
expect "snapshot" sn
expect "demo devices" de
expect "--help --help-all" --help
expect "--spectrum" render --spe
expect "db linear" render --spectrum ""
expect "db" render --spectrum d
expect "--spectrum" snapshot --spectrum db --spectr
expect "ultrafast" render --preset u
expect "" render --fps ""
expect "" snapshot --at ""
# A size or a colour is not a file name.
expect "" render --size ""
expect "" play --background ""
expect "clips settings.ini song.flac" render -o ""
expect "settings.ini song.flac" render --settings s
expect "song.flac" snapshot song
# --option=value: bash splits at the "=".
expect "db linear" render --spectrum = ""
expect "settings.ini" play --settings = se
# Nested commands, and what follows them.
expect "check new" settings ""
expect "check" settings ch
expect "settings.ini" settings check se
expect "--help" settings check --h
# The capture devices there are now, as the program lists them.
cat >"$work/fake-morvane" <<'EOF2'
#!/bin/sh
[ "$1 $2" = "devices --capture-names" ] && printf '%s\n' "Monitor of Built-in Audio" "USB Mic"
EOF2
chmod +x "$work/fake-morvane"
as="$work/fake-morvane" expect "Monitor of Built-in Audio USB Mic" play --capture ""
as="$work/fake-morvane" expect "USB Mic" play --capture U

# The whole command tree, as the help of each command names the ones under
# it: every command is offered where it stands, and every option that its
# help shows after "-".
. "$(dirname "$0")/command_tree.sh"
mapfile -t commands < <(command_tree)
[ ${#commands[@]} -gt 0 ] || fail "no commands found in --help"
for command in "${commands[@]}"; do
  read -ra words <<<"$command"
  parent=("${words[@]:0:${#words[@]}-1}")
  offered=" $(complete_words "${parent[@]}" "" | tr '\n' ' ') "
  [[ $offered == *" ${words[-1]} "* ]] || fail "morvane ${parent[*]} <TAB> does not offer ${words[-1]}"
  offered=" $(complete_words "${words[@]}" - | tr '\n' ' ') "
  mapfile -t options < <("$program" "${words[@]}" --help | grep -oE '^  +(-[a-zA-Z],)?--[a-z][a-z-]*' | grep -oE -- '-[-a-zA-Z]+')
  for option in "${options[@]}"; do
    [[ $offered == *" $option "* ]] || fail "morvane $command -<TAB> does not offer $option"
  done
done
echo "bash_completion_test: ${#commands[@]} commands, their options, values, devices and files complete"
