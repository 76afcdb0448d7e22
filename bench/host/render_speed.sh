#!/usr/bin/env bash
# How fast morvane renders video, against ffmpeg's own showwaves filter and
# against the floor: ffmpeg encoding the very same frames from a file.
#
# Every run encodes 60 s of audio at 60 fps with libx264 (same preset and
# CRF everywhere) plus AAC audio, pinned with taskset to the same cores, at
# 1920x1080 and 1280x720:
#
#   morvane yuv420p  morvane render, frames converted to yuv420p in the host
#   morvane bgra     morvane render --pipe-format bgra (ffmpeg converts)
#   showwaves        ffmpeg -filter_complex showwaves, same audio, size, encoder
#   floor yuv420p    the frames of "morvane yuv420p", rendered beforehand into
#                    a file, encoded by ffmpeg from that file
#   floor bgra       the same for the BGRA frames
#
# Speeds are "times real time" (60 s of audio / wall-clock seconds); the
# ratio floor / morvane is how much the host's rendering and the pipe cost.
#
# Each run is repeated REPEAT times, the repeats interleaved, and the
# fastest time kept: on a shared machine other work lands on the pinned
# cores now and then, and only ever makes a run slower.
#
# Usage: bench/host/render_speed.sh [BUILD_DIR]   (default build/release)
# Environment: CORES (taskset list, default 0,1), PRESET (default veryfast),
#              REPEAT (default 3),
#              SIZES (default "1920x1080 1280x720"), SECONDS_OF_AUDIO (60),
#              WORK (scratch folder; needs about 45 GB for the 1080p BGRA floor,
#              default a new folder under /var/tmp), SKIP_BGRA_FLOOR=1 to skip it.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
morvane=$(realpath "$build/host/morvane")
cores=${CORES:-0,1}
preset=${PRESET:-veryfast}
repeat=${REPEAT:-3}
crf=18
fps=60
sizes=${SIZES:-"1920x1080 1280x720"}
duration=${SECONDS_OF_AUDIO:-60}
work=${WORK:-$(mktemp -d /var/tmp/morvane-bench-XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

[ -x "$morvane" ] || { echo "render_speed: build morvane first ($morvane)" >&2; exit 1; }

# 60 s of music-like audio: a bass line, a chord, noise bursts, stereo movement.
audio="$work/music.wav"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "sine=frequency=55:duration=$duration:sample_rate=44100" \
  -f lavfi -i "sine=frequency=220:duration=$duration:sample_rate=44100" \
  -f lavfi -i "sine=frequency=277:duration=$duration:sample_rate=44100" \
  -f lavfi -i "anoisesrc=duration=$duration:sample_rate=44100:amplitude=0.3:seed=7" \
  -filter_complex "[0]volume=0.6,tremolo=f=2:d=0.9[b];[1][2]amix=2,volume=0.5,apulsator=hz=0.25[c];\
[3]highpass=f=6000,tremolo=f=8:d=1[h];[b][c][h]amix=3:normalize=0,aformat=channel_layouts=stereo[out]" \
  -map "[out]" -c:a pcm_s16le "$audio"

# A stand-in for ffmpeg that stores the frames morvane pipes to it, then
# has the real ffmpeg write a tiny whole file under the output name (the
# last argument), since morvane checks that the file it was given is whole.
fake_bin="$work/fake-ffmpeg"
mkdir -p "$fake_bin"
MORVANE_BENCH_FFMPEG=$(command -v ffmpeg)
export MORVANE_BENCH_FFMPEG
cat > "$fake_bin/ffmpeg" <<'SCRIPT'
#!/bin/sh
cat > "$MORVANE_BENCH_RAW"
for output; do :; done
exec "$MORVANE_BENCH_FFMPEG" -hide_banner -loglevel error -y -f lavfi -i color=s=16x16:d=0.1 "$output"
SCRIPT
chmod +x "$fake_bin/ffmpeg"

pinned() { taskset -c "$cores" "$@"; }

# Runs a command and prints its wall-clock seconds.
seconds_of() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

# a / b to the given decimals.
ratio() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { printf "%.*f", d, a / b }'; }
speed() { ratio "$duration" "$1" 2; }

encoder_args=(-c:v libx264 -preset "$preset" -crf "$crf" -pix_fmt yuv420p -c:a aac -b:a 192k)

echo "cores: $cores ($(taskset -c "$cores" nproc) of $(nproc)); preset $preset; crf $crf; ${duration} s at $fps fps; best of $repeat; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %-16s %8s %8s\n' size run seconds speed
for size in $sizes; do
  declare -A took=()
  # Keeps the smaller of the time so far and a new one.
  record() { took[$1]=$(awk -v a="${took[$1]:-1e30}" -v b="$2" 'BEGIN { print (b < a ? b : a) }'); }

  formats="yuv420p"
  [ "${SKIP_BGRA_FLOOR:-0}" = 1 ] || formats="yuv420p bgra"
  for format in $formats; do
    MORVANE_BENCH_RAW="$work/frames.$format" PATH="$fake_bin:$PATH" "$morvane" render "$audio" \
      -o "$work/raw.mp4" --size "$size" --fps $fps --quiet --pipe-format "$format"
  done

  for ((round = 1; round <= repeat; round++)); do
    record morvane_yuv "$(seconds_of pinned "$morvane" render "$audio" -o "$work/m.mp4" \
      --size "$size" --fps $fps --preset "$preset" --crf $crf --quiet --pipe-format yuv420p)"
    record morvane_bgra "$(seconds_of pinned "$morvane" render "$audio" -o "$work/m.mp4" \
      --size "$size" --fps $fps --preset "$preset" --crf $crf --quiet --pipe-format bgra)"
    record showwaves "$(seconds_of pinned ffmpeg -hide_banner -loglevel error -y -i "file:$audio" \
      -filter_complex "[0:a]showwaves=s=$size:rate=$fps:mode=line,format=yuv420p[v]" \
      -map "[v]" -map 0:a "${encoder_args[@]}" "file:$work/s.mp4")"
    for format in $formats; do
      record "floor_$format" "$(seconds_of pinned ffmpeg -hide_banner -loglevel error -y \
        -f rawvideo -pix_fmt "$format" -video_size "$size" -framerate $fps \
        -i "file:$work/frames.$format" -i "file:$audio" -map 0:v:0 -map 1:a:0 \
        "${encoder_args[@]}" "file:$work/f.mp4")"
    done
  done
  for format in $formats; do
    rm -f "$work/frames.$format"
  done

  for run in morvane_yuv morvane_bgra showwaves floor_yuv420p floor_bgra; do
    [ -n "${took[$run]:-}" ] || continue
    printf '%-10s %-16s %8.2f %8s\n' "$size" "$run" "${took[$run]}" "$(speed "${took[$run]}")x"
  done
  printf '%-10s %-16s %8s %8s\n' "$size" "floor/morvane" "" \
    "$(ratio "${took[morvane_yuv]}" "${took[floor_yuv420p]}" 3) (yuv420p)"
  if [ -n "${took[floor_bgra]:-}" ]; then
    printf '%-10s %-16s %8s %8s\n' "$size" "floor/morvane" "" \
      "$(ratio "${took[morvane_bgra]}" "${took[floor_bgra]}" 3) (bgra)"
  fi
  printf '%-10s %-16s %8s %8s\n' "$size" "showwaves/morv." "" \
    "$(ratio "${took[showwaves]}" "${took[morvane_yuv]}" 3)"
  unset took
done
