#!/usr/bin/env bash
# Runs the README's examples as written, in order, each in a fresh folder:
# once with the build's program first on PATH, once from an install into a
# temporary prefix. `play` runs with SDL's offscreen video, software
# renderer and dummy audio (no display, sound card or GPU driver needed) and
# is stopped with SIGINT after a few seconds (exit status 130, as Ctrl-C);
# every other line must exit with 0.
#
#   readme_examples_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "readme_examples_test: $*" >&2; exit 1; }

# The sh block after the line that names this test.
mapfile -t examples < <(awk '
  /readme_examples_test.sh runs the next block/ { found = 1; next }
  found && !inside && /^```sh$/ { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }' "$source_dir/README.md")
[ "${#examples[@]}" -ge 5 ] || fail "found ${#examples[@]} examples in README.md"

run_examples() {
  local label=$1 bin=$2 folder="$work/$1" line status
  mkdir "$folder"
  for line in "${examples[@]}"; do
    [[ $line == morvane\ * ]] || fail "example does not start with morvane: $line"
    status=0
    if [[ $line == morvane\ play\ * ]]; then
      (cd "$folder" && PATH="$bin:$PATH" SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software \
        SDL_AUDIODRIVER=dummy timeout --preserve-status -s INT 3 bash -c "$line" \
        >"$work/out.txt" 2>&1) || status=$?
      [ "$status" -eq 130 ] || { cat "$work/out.txt"; fail "$label: '$line' exited with $status, not 130 (stopped by SIGINT)"; }
    else
      (cd "$folder" && PATH="$bin:$PATH" bash -c "$line" >"$work/out.txt" 2>&1) || status=$?
      [ "$status" -eq 0 ] || { cat "$work/out.txt"; fail "$label: '$line' exited with $status"; }
    fi
  done
  for made in out/demo.mp4 out/demo.png out/song.mp4 out/still.png my.ini; do
    [ -s "$folder/$made" ] || fail "$label: the examples made no $made"
  done
}

run_examples build "$build/host"

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" \
  || { cat "$work/install.log"; fail "cmake --install failed"; }
run_examples install "$work/prefix/bin"
echo "readme_examples_test: ${#examples[@]} examples ran from the build and from an install"
