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
# Every render is pinned with taskset to the same CORES; speed is "times
# real time" (clip seconds / wall-clock seconds), the best of REPEAT runs.
#
# Usage: bench/host/encoder_grid.sh [BUILD_DIR]   (default build/release)
# Environment: CORES (default 12,13), SIZE (1920x1080), FPS (60), CLIP (30),
#              START (40), PRESETS, CRFS, REPEAT (1), RECORDINGS, WORK.
# Output: one line per input, preset and CRF, space separated:
#   input preset crf seconds speed video_kbit_s ssim_mean ssim_worst
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
morvane=$(realpath "$build/host/morvane")
cores=${CORES:-12,13}
size=${SIZE:-1920x1080}
fps=${FPS:-60}
clip=${CLIP:-30}
start=${START:-40}
presets=${PRESETS:-"ultrafast superfast veryfast faster medium"}
crfs=${CRFS:-"18 21 23 26 30"}
repeat=${REPEAT:-1}
songs=/usr/share/games/fretsonfire/data/songs
recordings=${RECORDINGS:-"$(find "$songs" -name 'song.ogg' 2>/dev/null | sort | head -2 | paste -sd ' ')"}
work=${WORK:-$(mktemp -d /var/tmp/morvane-grid-XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

[ -x "$morvane" ] || { echo "encoder_grid: build morvane first ($morvane)" >&2; exit 1; }

# The inputs as WAV clips, named for the table.
inputs=()
"$morvane" demo -o "$work/demo" --quiet
ffmpeg -hide_banner -loglevel error -y -i "file:$work/demo/demo.mp4" -vn -c:a pcm_s16le \
  "file:$work/demo.wav"
inputs+=("$work/demo.wav")
n=0
for recording in $recordings; do
  n=$((n + 1))
  # The game ships the band's guitar apart from the rest: mixed back, the
  # whole recording.
  parts=(-ss "$start" -t "$clip" -i "file:$recording")
  guitar="$(dirname "$recording")/guitar.ogg"
  [ -f "$guitar" ] && parts+=(-ss "$start" -t "$clip" -i "file:$guitar")
  ffmpeg -hide_banner -loglevel error -y "${parts[@]}" \
    -filter_complex "amix=inputs=$((${#parts[@]} / 6)):normalize=0" -c:a pcm_s16le \
    "file:$work/recording$n.wav"
  inputs+=("$work/recording$n.wav")
done

seconds_of() {
  local begin end
  begin=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$begin" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

# Video bitrate in kbit/s: the video stream's bytes over its duration.
video_kbit() {
  ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "file:$1" |
    awk -v d="$2" '{ s += $1 } END { printf "%.0f", s * 8 / d / 1000 }'
}

# Mean and worst per-frame SSIM (the "All" value) of $1 against $2.
ssim_of() {
  ffmpeg -hide_banner -loglevel error -i "file:$1" -i "file:$2" \
    -lavfi "[0:v][1:v]ssim=stats_file=$work/ssim.txt" -f null -
  awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^All:/) { v = substr($i, 5); s += v; n++;
         if (n == 1 || v < m) m = v } } END { printf "%.5f %.5f", s / n, m }' "$work/ssim.txt"
}

echo "# cores $cores ($(taskset -c "$cores" nproc) of $(nproc)); $size at $fps fps; best of $repeat; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# recordings: ${recordings:-none}"
echo "input preset crf seconds speed video_kbit_s ssim_mean ssim_worst"
for input in "${inputs[@]}"; do
  name=$(basename "$input" .wav)
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "file:$input")
  "$morvane" render "$input" -o "$work/reference.mp4" --size "$size" --fps "$fps" \
    --preset ultrafast --crf 0 --quiet -j 1
  for preset in $presets; do
    for crf in $crfs; do
      best=1e30
      for ((round = 1; round <= repeat; round++)); do
        took=$(seconds_of taskset -c "$cores" "$morvane" render "$input" -o "$work/test.mp4" \
          --size "$size" --fps "$fps" --preset "$preset" --crf "$crf" --quiet -j 1)
        best=$(awk -v a="$best" -v b="$took" 'BEGIN { print (b < a ? b : a) }')
      done
      echo "$name $preset $crf $best $(awk -v d="$duration" -v s="$best" 'BEGIN { printf "%.2f", d / s }') $(video_kbit "$work/test.mp4" "$duration") $(ssim_of "$work/test.mp4" "$work/reference.mp4")"
    done
  done
done
