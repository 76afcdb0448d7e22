#!/usr/bin/env bash
# What the host adds to the encoder's work in a render in one piece, side
# by side in one run, on each set of cores in CORE_SETS:
#
#   encoder alone  ffmpeg with the very arguments morvane gives it, reading
#                  the frames and the sound track morvane piped to it, stored
#                  in files beforehand: the floor of a render
#   morvane        morvane render --segments 1 of the same audio with the
#                  same options: the same frames into the same encoder
#   host alone     morvane rendering into a stand-in for ffmpeg that reads
#                  its pipes and drops what it reads; its CPU time less the
#                  stand-in's (whose reading is the encoder's share in a real
#                  run) over the frames: the host's own CPU per frame, all
#                  its processes (the program, the module's process)
#
# Every run is pinned with taskset to the same cores; ROUNDS rounds take
# turns (encoder, morvane, host; then morvane, encoder, host, ...), so that
# a change of the machine's load falls on both alike, and the medians are
# given. Wall time decides what a user waits for; the CPU time of the
# processes is what the load distorts least.
#
# Usage: bench/host/host_and_encoder.sh [BUILD_DIR]   (default build/release)
# Environment: CORE_SETS (taskset lists, default "0,1 0-3"), INPUT (demo;
#              also music, recording), SECONDS_OF_AUDIO (30), SIZE
#              (1920x1080), FPS (60), QUALITY (default), ROUNDS (3), WORK
#              (scratch folder; about 6 GB for 30 s of 1080p60).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/host/measure.sh

bench_setup host_and_encoder "${1:-}"
core_sets=${CORE_SETS:-"0,1 0-3"}
input=${INPUT:-demo}
seconds=${SECONDS_OF_AUDIO:-30}
size=${SIZE:-1920x1080}
fps=${FPS:-60}
quality=${QUALITY:-default}
rounds=${ROUNDS:-3}
audio="$work/$input.wav"
make_input "$input" "$seconds" "$audio"

# Stand-ins for ffmpeg. Each reads the frames on its standard input and the
# sound track on descriptor 3 to their ends, then copies a tiny whole video
# to the output (the last argument), since morvane checks that the file it
# was given is whole. "record" keeps what it read and its arguments;
# "drop" keeps nothing and writes its own CPU seconds to
# $MORVANE_BENCH_READERS.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=s=16x16:d=0.1 "file:$work/tiny.mp4"
stand_in="$work/stand-in"
mkdir -p "$stand_in"
cat > "$stand_in/ffmpeg" <<'SCRIPT'
#!/bin/sh
if [ "$MORVANE_BENCH_MODE" = record ]; then
  printf '%s\0' "$@" > "$MORVANE_BENCH_WORK/arguments"
  cat <&3 > "$MORVANE_BENCH_WORK/sound.f32" &
  cat > "$MORVANE_BENCH_WORK/frames.raw"
else
  cat <&3 > /dev/null &
  cat > /dev/null
fi
wait
for output; do :; done
cp "$MORVANE_BENCH_WORK/tiny.mp4" "${output#file:}"
[ "$MORVANE_BENCH_MODE" = record ] || times > "$MORVANE_BENCH_READERS"
SCRIPT
chmod +x "$stand_in/ffmpeg"
export MORVANE_BENCH_WORK="$work" MORVANE_BENCH_READERS="$work/readers"

render() { # cores output [morvane options]
  taskset -c "$1" "$morvane" render "$audio" -o "$2" --size "$size" --fps "$fps" \
    --quality "$quality" --segments 1 --quiet "${@:3}"
}

MORVANE_BENCH_MODE=record PATH="$stand_in:$PATH" render 0-"$(($(nproc) - 1))" "$work/recorded.mp4"
mapfile -d '' arguments < "$work/arguments"
# The same arguments to the real program, the output aside.
arguments=(ffmpeg "${arguments[@]}")
arguments[-1]="file:$work/encoder.mp4"
encoder() { taskset -c "$1" "${arguments[@]}" < "$work/frames.raw" 3< "$work/sound.f32"; }
# The frames: the bytes piped over one frame's bytes in the pipe's format.
pipe_format=$(awk -v RS='\0' 'take { print; exit } $0 == "-pix_fmt" { take = 1 }' "$work/arguments")
width=${size%x*} height=${size#*x}
case $pipe_format in
  yuv420p) frame_bytes=$((width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2))) ;;
  yuv444p) frame_bytes=$((3 * width * height)) ;;
  bgra) frame_bytes=$((4 * width * height)) ;;
  *) echo "host_and_encoder: unknown pipe format $pipe_format" >&2; exit 1 ;;
esac
frames=$(($(stat -c %s "$work/frames.raw") / frame_bytes))

# CPU seconds of the host alone: the run's, less the stand-in's.
host_alone() { # cores
  local total readers
  total=$(MORVANE_BENCH_MODE=drop PATH="$stand_in:$PATH" cpu_seconds_of render "$1" "$work/dropped.mp4")
  readers=$(tr 'ms' '  ' < "$MORVANE_BENCH_READERS" | awk '{ for (i = 1; i <= NF; i += 2) s += $i * 60 + $(i + 1) } END { print s }')
  awk -v t="$total" -v r="$readers" 'BEGIN { printf "%.3f", t - r }'
}

echo "# $seconds s of $input at $size, $fps fps, --quality $quality: $frames frames;" \
  "encoder: ${arguments[*]:1}"
echo "| cores | encoder alone, s | morvane, s | morvane / encoder | encoder, ms of CPU a frame | morvane, ms of CPU a frame | host alone, ms of CPU a frame | machine |"
echo "|---:|---:|---:|---:|---:|---:|---:|---|"
for cores in $core_sets; do
  machine=$(machine_of "$cores")
  encoder_walls=() morvane_walls=() ratios=() encoder_cpus=() morvane_cpus=() hosts=()
  for ((round = 1; round <= rounds; round++)); do
    order="encoder morvane"
    ((round % 2 == 0)) && order="morvane encoder"
    for run in $order; do
      if [ "$run" = encoder ]; then
        read -r wall cpu < <(wall_and_cpu_of encoder "$cores")
        encoder_walls+=("$wall") encoder_cpus+=("$cpu")
      else
        read -r wall cpu < <(wall_and_cpu_of render "$cores" "$work/morvane.mp4")
        morvane_walls+=("$wall") morvane_cpus+=("$cpu")
      fi
    done
    ratios+=("$(ratio "${morvane_walls[-1]}" "${encoder_walls[-1]}" 4)")
    hosts+=("$(host_alone "$cores")")
  done
  per_frame() { awk -v s="$(median "$@")" -v n="$frames" 'BEGIN { printf "%.2f", s * 1000 / n }'; }
  echo "| $(taskset -c "$cores" nproc) | $(median "${encoder_walls[@]}") | $(median "${morvane_walls[@]}")" \
    "| $(median "${ratios[@]}") (each round: ${ratios[*]}) | $(per_frame "${encoder_cpus[@]}")" \
    "| $(per_frame "${morvane_cpus[@]}") | $(per_frame "${hosts[@]}") (each: ${hosts[*]} s) | $machine |"
done
