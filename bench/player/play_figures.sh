#!/usr/bin/env bash
# The player's start, memory and CPU a displayed frame, for a song of 10 s
# and of an hour, on a virtual X server (Xvfb) with SDL's dummy audio
# driver, with SDL's own choice of renderer and with its software renderer:
#
#   start    `morvane play SONG --test-frames 1` (a stepped clock: the run
#            ends after its first frame): its wall time and the peak
#            resident set of the player's process
#   CPU      `morvane play SONG --fps 60` of 30 s and of 10 s of the same
#            music: the difference of their CPU (the module's process
#            included) over the 1200 frames between, so the start is not
#            counted
#
# BEFORE (another build's morvane) is measured beside, each run taking
# turns with this one. Songs are synthetic music in FLAC. Prints Markdown.
#
# Usage: bench/player/play_figures.sh [BUILD_DIR]   (default build/release)
# Environment: CPU (the core, default 12), SIZE (1920x1080), ROUNDS (3),
#              BEFORE, WORK (scratch folder; about 450 MB).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/host/measure.sh

bench_setup play_figures "${1:-}"
cpu=${CPU:-12}
size=${SIZE:-1920x1080}
rounds=${ROUNDS:-3}
builds=("$morvane")
if [ -n "${BEFORE:-}" ]; then
  [ -x "$BEFORE" ] && [ ! -d "$BEFORE" ] || { echo "play_figures: BEFORE is no program: $BEFORE" >&2; exit 1; }
  builds+=("$(realpath "$BEFORE")")
fi

displayfile="$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
while [ ! -s "$displayfile" ]; do
  kill -0 $xvfb 2>/dev/null || { echo "play_figures: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$displayfile")" SDL_AUDIODRIVER=dummy

for seconds in 10 30 3600; do
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=55:duration=$seconds:sample_rate=44100" \
    -f lavfi -i "anoisesrc=duration=$seconds:sample_rate=44100:amplitude=0.3:seed=7" \
    -filter_complex "[0]tremolo=f=2:d=0.9[b];[1]highpass=f=5000,tremolo=f=8:d=1[h];[b][h]amix=2,aformat=channel_layouts=stereo[out]" \
    -map "[out]" -c:a flac "file:$work/song-$seconds.flac"
done

# The renderer's name in the tables.
renderer_name() { if [ -n "$1" ]; then echo "$1"; else echo "SDL's choice"; fi; }

# Runs morvane play with the renderer $2 ("" for SDL's choice) and prints
# "WALL CPU PEAK_KB"; $1 is the program, the rest its arguments.
play() {
  local report
  report=$(SDL_RENDER_DRIVER=$2 /usr/bin/time -f '%e %U %S %M' taskset -c "$cpu" "$1" play "${@:3}" \
    2>&1 >/dev/null | tail -1)
  awk '{ printf "%s %.2f %d\n", $1, $2 + $3, $4 }' <<<"$report"
}

echo "Machine: $(machine_of "$cpu"); $size."
echo
echo "| build | renderer | song | start to first frame and exit | peak memory |"
echo "|---|---|---|---:|---:|"
for renderer in "" software; do
  for song in 10 3600; do
    for build in "${builds[@]}"; do
      read -r wall _ peak < <(play "$build" "$renderer" "$work/song-$song.flac" --test-frames 1 --size 640x360)
      echo "| $build | $(renderer_name "$renderer") | $song s | $wall s | $((peak / 1024)) MB |"
    done
  done
done
echo
echo "| build | renderer | CPU a displayed frame, each round | machine after |"
echo "|---|---|---|---|"
for renderer in "" software; do
  declare -A frames=()
  for ((round = 1; round <= rounds; round++)); do
    for build in "${builds[@]}"; do
      read -r _ short _ < <(play "$build" "$renderer" "$work/song-10.flac" --fps 60 --size "$size")
      read -r _ long _ < <(play "$build" "$renderer" "$work/song-30.flac" --fps 60 --size "$size")
      frames[$build]+=" $(awk -v a="$long" -v b="$short" 'BEGIN { printf "%.2f", (a - b) * 1000 / 1200 }') ms"
    done
  done
  for build in "${builds[@]}"; do
    echo "| $build | $(renderer_name "$renderer") |${frames[$build]} | load average $(cut -d' ' -f1-3 /proc/loadavg) |"
  done
  unset frames
done
