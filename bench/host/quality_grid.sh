#!/usr/bin/env bash
# What each --quality name gives in each container: how long morvane takes
# to render, the file's size, and the mean and worst-frame SSIM of its
# picture against a lossless encode of the same frames (x264 at CRF 0; for
# transparent video, the colour planes against those of the opaque
# frames, which are the same words but for alpha).
#
# Input: real recordings (bench/host/measure.sh), CLIP seconds from START;
# every render is pinned with taskset to CORES and made in one piece
# (--segments 1), at SIZE and FPS.
#
# Usage: bench/host/quality_grid.sh [BUILD_DIR]   (default build/release)
# Environment: CORES (default 12,13), SIZE (1280x720), FPS (60), CLIP (20),
#   START (40), QUALITIES ("draft default archive"),
#   OUTPUTS ("mp4 m4v mkv mov webm mov:transparent webm:transparent"),
#   RECORDINGS (default: the first), WORK.
# Output: one line per input, output and quality, space separated:
#   input output quality seconds speed mbit_s ssim_mean ssim_worst
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/host/measure.sh

bench_setup quality_grid "${1:-}"
cores=${CORES:-12,13}
size=${SIZE:-1280x720}
fps=${FPS:-60}
clip=${CLIP:-20}
start=${START:-40}
qualities=${QUALITIES:-"draft default archive"}
outputs=${OUTPUTS:-"mp4 m4v mkv mov webm mov:transparent webm:transparent"}
recordings=${RECORDINGS:-"$(recordings | head -1)"}
[ -n "$recordings" ] || { echo "quality_grid: no recording installed (scripts/setup.sh bench)" >&2; exit 1; }

echo "# cores $cores ($(taskset -c "$cores" nproc) of $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')); $size at $fps fps; $clip s from $start s; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "input output quality seconds speed mbit_s ssim_mean ssim_worst"
for recording in $recordings; do
  name=$(basename "$(dirname "$recording")")
  mix_recording "$recording" "$start" "$clip" "$work/clip.wav"
  "$morvane" render "$work/clip.wav" -o "$work/reference.mp4" --size "$size" --fps "$fps" \
    --preset ultrafast --crf 0 --quiet --segments 1
  for output in $outputs; do
    extension=${output%%:*}
    options=()
    [ "$output" != "${output#*:transparent}" ] && options=(--transparent)
    for quality in $qualities; do
      took=$(seconds_of taskset -c "$cores" "$morvane" render "$work/clip.wav" \
        -o "$work/test.$extension" "${options[@]}" --size "$size" --fps "$fps" \
        --quality "$quality" --quiet --segments 1)
      bytes=$(stat -c %s "$work/test.$extension")
      echo "$name $output $quality $took $(ratio "$clip" "$took" 2)" \
        "$(awk -v b="$bytes" -v d="$clip" 'BEGIN { printf "%.1f", b * 8 / d / 1e6 }')" \
        "$(ssim_of "$work/test.$extension" "$work/reference.mp4")"
    done
  done
done
