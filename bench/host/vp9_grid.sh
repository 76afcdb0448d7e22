#!/usr/bin/env bash
# libvpx-vp9's settings for the module's picture, measured: for each
# deadline, cpu-used, tile-columns and CRF, how fast ffmpeg encodes the
# frames of a lossless H.264 render (the floor of a morvane render: its own
# drawing costs little beside VP9), the bitrate, and the mean and worst
# frame SSIM against those frames. Row-based multithreading is on
# throughout (-row-mt 1), with as many threads as cores.
#
# Input: the first real recording (bench/host/measure.sh), CLIP seconds
# from START, rendered once at SIZE and FPS. Every encode is pinned with
# taskset to CORES; TRANSPARENT=1 encodes yuva420p from a transparent
# render instead, as morvane's VP9 with alpha does.
#
# Usage: bench/host/vp9_grid.sh [BUILD_DIR]   (default build/release)
# Environment: CORES (default 12,13), SIZE (1280x720), FPS (60), CLIP (20),
#   START (40), SETTINGS ("deadline:cpu-used:tile-columns:crf ..."),
#   TRANSPARENT, WORK.
# Output: one line per setting, space separated:
#   deadline cpu_used tile_columns crf seconds speed kbit_s ssim_mean ssim_worst
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/host/measure.sh

bench_setup vp9_grid "${1:-}"
cores=${CORES:-12,13}
size=${SIZE:-1280x720}
fps=${FPS:-60}
clip=${CLIP:-20}
start=${START:-40}
settings=${SETTINGS:-"realtime:6:2:31 realtime:7:2:31 realtime:8:2:31 realtime:8:0:31 realtime:8:1:31 realtime:9:2:31 realtime:8:2:27 realtime:8:2:35"}
threads=$(taskset -c "$cores" nproc)
recording=$(recordings | head -1)
[ -n "$recording" ] || { echo "vp9_grid: no recording installed (scripts/setup.sh bench)" >&2; exit 1; }
mix_recording "$recording" "$start" "$clip" "$work/clip.wav"
pixels=yuv420p
render=(--size "$size" --fps "$fps" --quiet --segments 1)
if [ -n "${TRANSPARENT:-}" ]; then
  pixels=yuva420p
  # ProRes 4444 keeps the alpha exactly enough for a reference.
  "$morvane" render "$work/clip.wav" -o "$work/frames.mov" --transparent "${render[@]}"
  frames=$work/frames.mov
else
  "$morvane" render "$work/clip.wav" -o "$work/frames.mp4" --preset ultrafast --crf 0 "${render[@]}"
  frames=$work/frames.mp4
fi

echo "# cores $cores ($threads of $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')); $size at $fps fps; $clip s of $(basename "$(dirname "$recording")"); $pixels; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "deadline cpu_used tile_columns crf seconds speed kbit_s ssim_mean ssim_worst"
for setting in $settings; do
  IFS=: read -r deadline cpu tiles crf <<<"$setting"
  took=$(seconds_of taskset -c "$cores" ffmpeg -hide_banner -loglevel error -y -i "file:$frames" \
    -an -c:v libvpx-vp9 -pix_fmt "$pixels" -b:v 0 -crf "$crf" -deadline "$deadline" \
    -cpu-used "$cpu" -row-mt 1 -tile-columns "$tiles" -threads "$threads" "file:$work/test.webm")
  echo "$deadline $cpu $tiles $crf $took $(ratio "$clip" "$took" 2) $(video_kbit "$work/test.webm" "$clip") $(ssim_of "$work/test.webm" "$frames")"
done
