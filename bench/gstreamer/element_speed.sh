#!/usr/bin/env bash
# What the GStreamer element costs a frame, side by side in one run with
# goom, the visualisation playbin shows unless told otherwise, through the
# same pipeline (decodebin, the converters, the visualiser, fakesink
# without sync, so that the run goes as fast as the machine allows), and
# with the audio alone (no visualiser) as the floor under both.
#
#   bench/gstreamer/element_speed.sh [BUILD] [SIZE] [FPS] [REPEATS] [OTHER_PLUGIN_DIR]
#
# BUILD defaults to build/release, SIZE to 1280x720, FPS to 60, REPEATS to 5;
# OTHER_PLUGIN_DIR, a folder with another build's libgstmorvane.so,
# morvane-module-process and Morvane.svp, adds that element to the runs
# (before and after a change). The runs are interleaved and each figure is
# the median: CPU seconds (user + system, the module's process included)
# and wall seconds over the built-in demo piece (20 s), then CPU
# milliseconds a frame above the audio alone.
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/host/measure.sh
bench_setup element-speed "${1:-build/release}"
size=${2:-1280x720}
fps=${3:-60}
repeats=${4:-5}
other=${5:-}
width=${size%x*}
height=${size#*x}
plugin=$(realpath "${1:-build/release}/gstreamer")

demo_audio "$morvane" "$work/demo.wav"
frames=$(( $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/demo.wav" \
  | awk -v f="$fps" '{ printf "%d", $1 * f + 0.999999 }') ))

# run NAME: one pass of the pipeline NAME names.
run() {
  local visualiser caps="video/x-raw,width=$width,height=$height,framerate=$fps/1"
  local path=$plugin
  case $1 in
    audio) visualiser="fakesink sync=false" ;;
    goom) visualiser="goom ! $caps ! fakesink sync=false" ;;
    morvane) visualiser="morvane ! $caps ! fakesink sync=false" ;;
    other) visualiser="morvane ! $caps ! fakesink sync=false"; path=$other ;;
  esac
  # shellcheck disable=SC2086 # the pipeline's words
  GST_PLUGIN_PATH=$path GST_REGISTRY_1_0="$work/registry-$1.bin" gst-launch-1.0 -q \
    filesrc location="$work/demo.wav" ! decodebin ! audioconvert ! audioresample ! $visualiser
}

names=(audio goom morvane)
[ -n "$other" ] && names+=(other)
for name in "${names[@]}"; do run "$name" >/dev/null; done  # registries, caches
declare -A results
for ((i = 0; i < repeats; i++)); do
  for name in "${names[@]}"; do
    results[$name]+="$(wall_and_cpu_of run "$name")"$'\n'
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "$(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; load: $(uptime | sed 's/.*load average: //')"
echo "$size at $fps frames a second, $frames frames, median of $repeats"
audioCpu=$(awk '{ print $2 }' <<<"${results[audio]}" | median)
printf '%-10s %8s %8s %14s\n' run "cpu s" "wall s" "cpu ms/frame"
for name in "${names[@]}"; do
  cpu=$(awk 'NF { print $2 }' <<<"${results[$name]}" | median)
  wall=$(awk 'NF { print $1 }' <<<"${results[$name]}" | median)
  perFrame=$(awk -v c="$cpu" -v a="$audioCpu" -v f="$frames" 'BEGIN { printf "%.3f", (c - a) * 1000 / f }')
  [ "$name" = audio ] && perFrame="-"
  printf '%-10s %8s %8s %14s\n' "$name" "$cpu" "$wall" "$perFrame"
done
