#!/usr/bin/env bash
# CPU use of `morvane play` while it plays the built-in demo piece (about
# 20 s, then it ends by itself) at a fixed frame rate, on a virtual X server
# with SDL's dummy audio driver and software renderer. Prints the player's
# user and system time, its share of one core, and the X server's share.
#
#   bench/player/cpu_while_playing.sh build/release/host/morvane [SIZE] [FPS] [CPU]
#
# SIZE defaults to 1920x1080, FPS to 60; CPU (a core number) pins the player
# with taskset.
set -euo pipefail
morvane=${1:?usage: $0 MORVANE [SIZE] [FPS] [CPU]}
size=${2:-1920x1080}
fps=${3:-60}
cpu=${4:-}

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$displayfile"' EXIT
while [ ! -s "$displayfile" ]; do
  kill -0 $xvfb 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
display=":$(head -n1 "$displayfile")"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
xvfbBefore=$(ticks $xvfb)

pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")
TIMEFORMAT='%R %U %S'
timing=$( { time DISPLAY=$display SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software \
  "${pin[@]}" "$morvane" play --fps "$fps" --size "$size" >/dev/null 2>&1; } 2>&1 )
xvfbAfter=$(ticks $xvfb)

read -r real user sys <<<"$timing"
awk -v real="$real" -v user="$user" -v sys="$sys" -v x="$((xvfbAfter - xvfbBefore))" -v hz="$hz" \
    -v size="$size" -v fps="$fps" 'BEGIN {
  printf "size %s at %s fps: %.2f s played, player user %.2f s + system %.2f s = %.1f%% of one core; Xvfb %.1f%%\n",
         size, fps, real, user, sys, 100 * (user + sys) / real, 100 * x / hz / real }'
