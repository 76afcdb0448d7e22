#!/usr/bin/env bash
# Peak memory and time of morvane against the length of the song: render
# and a late snapshot of 1, 10 and 60 minutes of audio.
#
# Runs, side by side for each length:
#
#   render      morvane render -o song.mp4 (small frames and libx264
#               ultrafast, so that the encoder does not hide the host)
#   showwaves   ffmpeg -filter_complex showwaves on the same audio, same size,
#               frame rate and encoder: a peer render, for its memory
#   snapshot    morvane snapshot --at (length - 1 s): every call before the
#               frame is made, on a buffer of width and height 0
#   decode      ffmpeg decoding the same file to nothing: the floor of the
#               snapshot, which must decode the song up to its moment
#   before      the snapshot by another build (BEFORE=path/to/morvane), such as
#               one that decodes the whole song before the first frame
#
# Memory is the peak resident set of the morvane process alone (VmHWM,
# read from /proc while it runs, so ffmpeg's own memory is not counted);
# for the ffmpeg runs it is ffmpeg's. Times are wall-clock seconds, every
# process pinned with taskset to the same cores.
#
# Usage: bench/host/stream_scaling.sh [BUILD_DIR]   (default build/release)
# Environment: MINUTES (default "1 10 60"), CORES (default 0,1), SIZE
#              (default 320x180), BEFORE (a second morvane to compare), WORK
#              (scratch folder, default a new one under /var/tmp; about 1 GB).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
morvane=$(realpath "$build/host/morvane")
minutes=${MINUTES:-"1 10 60"}
cores=${CORES:-0,1}
size=${SIZE:-320x180}
before=${BEFORE:-}
work=${WORK:-$(mktemp -d /var/tmp/morvane-stream-XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

[ -x "$morvane" ] || { echo "stream_scaling: build morvane first ($morvane)" >&2; exit 1; }

# Runs a command pinned to the cores; prints "SECONDS PEAK_KB" of its own
# process (VmHWM polled from /proc until it ends).
measure() {
  local start end peak=0 hwm pid
  start=$(date +%s.%N)
  taskset -c "$cores" "$@" >/dev/null 2>"$work/stderr" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$hwm" ] && peak=$hwm
    sleep 0.05
  done
  if ! wait "$pid"; then
    echo "stream_scaling: failed: $* ($(tail -1 "$work/stderr"))" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" -v p="$peak" 'BEGIN { printf "%.2f %d\n", b - a, p }'
}

printf '%-8s %-10s %10s %12s\n' minutes run seconds "peak MB"
for m in $minutes; do
  seconds=$((m * 60))
  song="$work/song-$m.flac"
  # Music-like audio: a bass line, a chord and bright noise bursts in the
  # bands the module turns by, with stereo movement.
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=55:duration=$seconds:sample_rate=44100" \
    -f lavfi -i "sine=frequency=3445:duration=$seconds:sample_rate=44100" \
    -f lavfi -i "anoisesrc=duration=$seconds:sample_rate=44100:amplitude=0.3:seed=7" \
    -filter_complex "[0]volume=0.6,tremolo=f=2:d=0.9[b];[1]volume=0.3,apulsator=hz=0.25[c];\
[2]highpass=f=6000,tremolo=f=8:d=1[h];[b][c][h]amix=3:normalize=0,aformat=channel_layouts=stereo[out]" \
    -map "[out]" -c:a flac "$song"
  report() {
    read -r time peak
    awk -v m="$m" -v r="$1" -v t="$time" -v p="$peak" 'BEGIN { printf "%-8s %-10s %10s %12.1f\n", m, r, t, p / 1024 }'
  }
  measure "$morvane" render "$song" -o "$work/song.mp4" -q --size "$size" --preset ultrafast \
    | report render
  measure ffmpeg -hide_banner -loglevel error -y -i "$song" \
    -filter_complex "[0:a]showwaves=s=$size:rate=60:mode=line[v]" -map "[v]" -map 0:a \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 192k "$work/waves.mp4" \
    | report showwaves
  measure "$morvane" snapshot "$song" --at $((seconds - 1)) -o "$work/late.png" -q \
    | report snapshot
  measure ffmpeg -hide_banner -loglevel error -i "$song" -f null - | report decode
  if [ -n "$before" ]; then
    measure "$before" snapshot "$song" --at $((seconds - 1)) -o "$work/late.png" -q \
      | report before
  fi
  rm -f "$song" "$work/song.mp4" "$work/waves.mp4"
done
