# The command paths of a program's whole tree, one a line ("render",
# "settings", "settings check", ...), as the help of each command names the
# ones under it. Sourced by the install tests; $program names the program.
command_tree() {  # command_tree WORDS...: the paths under WORDS
  local sub
  for sub in $("$program" "$@" --help | awk '/^Subcommands:/ {on = 1; next} on && /^  [a-z]/ {print $1}'); do
    echo "$* $sub" | sed 's/^ //'
    command_tree "$@" "$sub"
  done
}
