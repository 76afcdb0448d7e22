#!/usr/bin/env bash
# What 4:2:0 does to the module's one-pixel curves, and what keeps their
# colours: for each video size, the default 4:2:0, 4:4:4 (--chroma 444) and
# 4:2:0 of a drawing at half the size with each pixel doubled
# (--pixel-scale 2), at each --quality: how fast morvane renders, the file's
# size, and the colour of the curves' pixels in one frame of the video
# against the same frame drawn as a PNG (bench/host/curve_colours.py: the
# mean decoded colour of the pixels the PNG shows in each curve's colour,
# and their mean RGB distance from it).
#
# Input: the first real recording (bench/host/measure.sh), CLIP seconds
# from START. Every render is pinned with taskset to CORES and made in one
# piece (--segments 1).
#
# Usage: bench/host/colour_grid.sh [BUILD_DIR]   (default build/release)
# Environment: CORES (default 12,13), SIZES ("1280x720 1920x1080"), FPS (60),
#              CLIP (20), START (40), QUALITIES ("draft default archive"),
#              AT (10: the frame compared, seconds into the clip), WORK.
# Output: one line per size, variant and quality, space separated:
#   size variant quality seconds speed kbit_s left_rgb left_error right_rgb right_error
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/host/measure.sh

bench_setup colour_grid "${1:-}"
cores=${CORES:-12,13}
sizes=${SIZES:-"1280x720 1920x1080"}
fps=${FPS:-60}
clip=${CLIP:-20}
start=${START:-40}
qualities=${QUALITIES:-"draft default archive"}
at=${AT:-10}
recording=$(recordings | head -1)
[ -n "$recording" ] || { echo "colour_grid: no recording installed (scripts/setup.sh bench)" >&2; exit 1; }
mix_recording "$recording" "$start" "$clip" "$work/clip.wav"
frame=$(awk -v a="$at" -v f="$fps" 'BEGIN { printf "%d", a * f }')

echo "# cores $cores ($(taskset -c "$cores" nproc) of $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')); $fps fps; $clip s of $(basename "$(dirname "$recording")"); load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "size variant quality seconds speed kbit_s left_rgb left_error right_rgb right_error"
for size in $sizes; do
  width=${size%x*}
  height=${size#*x}
  half="$((width / 2))x$((height / 2))"
  for variant in 420 444 scale2; do
    case $variant in
      420) options=(--size "$size"); drawn=$size; scale=1 ;;
      444) options=(--size "$size" --chroma 444); drawn=$size; scale=1 ;;
      scale2) options=(--size "$half" --pixel-scale 2); drawn=$half; scale=2 ;;
    esac
    "$morvane" snapshot "$work/clip.wav" --at "$at" --size "$drawn" --fps "$fps" \
      -o "$work/drawn.png" --quiet
    for quality in $qualities; do
      took=$(seconds_of taskset -c "$cores" "$morvane" render "$work/clip.wav" -o "$work/v.mp4" \
        "${options[@]}" --fps "$fps" --quality "$quality" --quiet --segments 1)
      bytes=$(stat -c %s "$work/v.mp4")
      read -r lr lg lb le rr rg rb re < <(python3 bench/host/curve_colours.py \
        "$work/drawn.png" "$work/v.mp4" "$frame" "$scale")
      echo "$size $variant $quality $took $(ratio "$clip" "$took" 2)" \
        "$(awk -v b="$bytes" -v d="$clip" 'BEGIN { printf "%.0f", b * 8 / d / 1000 }')" \
        "($lr,$lg,$lb) $le ($rr,$rg,$rb) $re"
    done
  done
done
