#!/usr/bin/env bash
# What each --quality name gives in each container: how long morvane takes
# to render (wall-clock, and the CPU seconds it and its children used,
# which the machine's other work disturbs far less), the file's size, and the mean and worst-frame SSIM of its
# picture against a lossless encode of the same frames (x264 at CRF 0; for
# transparent video, the colour planes against those of the opaque
# frames, which are the same words but for alpha, and the alpha plane
# against the frames' own alpha, written as PNGs), at the video's own
# frame rate (a draft's is 30).
#
# Input: real recordings (bench/host/measure.sh), CLIP seconds from START;
# every render is pinned with taskset to CORES and made in one piece
# (--segments 1), at SIZE, and at FPS when it is set (else at each
# quality's own rate).
#
# Usage: bench/host/quality_grid.sh [BUILD_DIR]   (default build/release)
# Environment: CORES (default 12,13), SIZE (1280x720), FPS, CLIP (20),
#   START (40), QUALITIES ("draft default archive"),
#   OUTPUTS ("mp4 m4v mkv mov webm mov:transparent webm:transparent"),
#   RECORDINGS (default: the first), WORK.
# Output: one line per input, output and quality, space separated (the
# alpha columns "-" for opaque video):
#   input output quality seconds speed cpu_seconds mbit_s ssim_mean ssim_worst
#   alpha_ssim_mean alpha_ssim_worst
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/host/measure.sh

bench_setup quality_grid "${1:-}"
cores=${CORES:-12,13}
size=${SIZE:-1280x720}
rate=()
[ -n "${FPS:-}" ] && rate=(--fps "$FPS")
clip=${CLIP:-20}
start=${START:-40}
qualities=${QUALITIES:-"draft default archive"}
outputs=${OUTPUTS:-"mp4 m4v mkv mov webm mov:transparent webm:transparent"}
recordings=${RECORDINGS:-"$(recordings | head -1)"}
[ -n "$recordings" ] || { echo "quality_grid: no recording installed (scripts/setup.sh bench)" >&2; exit 1; }

echo "# cores $cores ($(taskset -c "$cores" nproc) of $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')); $size; $clip s from $start s; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "input output quality seconds speed cpu_seconds mbit_s ssim_mean ssim_worst alpha_ssim_mean alpha_ssim_worst"
for recording in $recordings; do
  name=$(basename "$(dirname "$recording")")
  mix_recording "$recording" "$start" "$clip" "$work/clip.wav"
  rm -rf "$work"/reference-*
  for output in $outputs; do
    extension=${output%%:*}
    options=()
    [ "$output" != "${output#*:transparent}" ] && options=(--transparent)
    for quality in $qualities; do
      read -r took cpu < <(wall_and_cpu_of taskset -c "$cores" "$morvane" render "$work/clip.wav" \
        -o "$work/test.$extension" "${options[@]}" --size "$size" "${rate[@]}" \
        --quality "$quality" --quiet --segments 1)
      bytes=$(stat -c %s "$work/test.$extension")
      # The reference at the video's frame rate and colour resolution.
      fps=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 \
        "file:$work/test.$extension")
      chroma=420
      ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 \
        "file:$work/test.$extension" | grep -q 444 && chroma=444
      reference=$work/reference-${fps%/*}-$chroma.mp4
      [ -f "$reference" ] || "$morvane" render "$work/clip.wav" -o "$reference" --size "$size" \
        --fps "$fps" --chroma "$chroma" --preset ultrafast --crf 0 --quiet --segments 1
      alpha="- -"
      if [ ${#options[@]} -gt 0 ]; then
        drawn=$work/reference-alpha-${fps%/*}
        [ -d "$drawn" ] || "$morvane" frames "$work/clip.wav" -o "$drawn" --transparent \
          --size "$size" --fps "$fps" --quiet
        alpha=$(alpha_ssim_of "$work/test.$extension" "$drawn" "$fps")
      fi
      echo "$name $output $quality $took $(ratio "$clip" "$took" 2) $cpu" \
        "$(awk -v b="$bytes" -v d="$clip" 'BEGIN { printf "%.1f", b * 8 / d / 1e6 }')" \
        "$(ssim_of "$work/test.$extension" "$reference") $alpha"
    done
  done
done
