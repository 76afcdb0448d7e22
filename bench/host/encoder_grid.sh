#!/usr/bin/env bash
# The encoder settings for the module's picture, measured: for each libx264
# preset and CRF, how fast morvane renders, the video bitrate, and the mean
# and worst-frame SSIM of the video against a lossless encode of the very
# same frames (x264 at CRF 0 stores them exactly).
#
# Inputs: the demo's sound track (the demo video's audio, decoded) and the
# real recordings named in RECORDINGS (default: two songs of Debian's
# fretsonfire-songs-muldjord, installed by scripts/setup.sh bench), each
# cut to CLIP seconds starting at START.
#
# Every render is pinned with taskset to the same CORES and made in one
# piece (--segments 1), so libx264 alone spreads it over those cores; speed
# is "times real time" (clip seconds / wall-clock seconds), the best of
# REPEAT runs.
#
# Usage: bench/host/encoder_grid.sh [BUILD_DIR]   (default build/release)
# Environment: CORES (default 12,13), SIZE (1920x1080), FPS (60), CLIP (30),
#              START (40), PRESETS, CRFS, REPEAT (1), RECORDINGS, WORK.
# Output: one line per input, preset and CRF, space separated:
#   input preset crf seconds speed video_kbit_s ssim_mean ssim_worst
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/host/measure.sh

bench_setup encoder_grid "${1:-}"
cores=${CORES:-12,13}
size=${SIZE:-1920x1080}
fps=${FPS:-60}
clip=${CLIP:-30}
start=${START:-40}
presets=${PRESETS:-"ultrafast superfast veryfast faster medium"}
crfs=${CRFS:-"18 21 23 26 30"}
repeat=${REPEAT:-1}
recordings=${RECORDINGS:-"$(recordings | head -2 | paste -sd ' ')"}
# The inputs as WAV clips, named for the table.
demo_audio "$morvane" "$work/demo.wav"
inputs=("$work/demo.wav")
n=0
for recording in $recordings; do
  n=$((n + 1))
  mix_recording "$recording" "$start" "$clip" "$work/recording$n.wav"
  inputs+=("$work/recording$n.wav")
done

echo "# cores $cores ($(taskset -c "$cores" nproc) of $(nproc)); $size at $fps fps; best of $repeat; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# recordings: ${recordings:-none}"
echo "input preset crf seconds speed video_kbit_s ssim_mean ssim_worst"
for input in "${inputs[@]}"; do
  name=$(basename "$input" .wav)
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "file:$input")
  "$morvane" render "$input" -o "$work/reference.mp4" --size "$size" --fps "$fps" \
    --preset ultrafast --crf 0 --quiet --segments 1
  for preset in $presets; do
    for crf in $crfs; do
      best=1e30
      for ((round = 1; round <= repeat; round++)); do
        took=$(seconds_of taskset -c "$cores" "$morvane" render "$input" -o "$work/test.mp4" \
          --size "$size" --fps "$fps" --preset "$preset" --crf "$crf" --quiet --segments 1)
        best=$(least "$best" "$took")
      done
      echo "$name $preset $crf $best $(ratio "$duration" "$best" 2) $(video_kbit "$work/test.mp4" "$duration") $(ssim_of "$work/test.mp4" "$work/reference.mp4")"
    done
  done
done
