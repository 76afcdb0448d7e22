#!/usr/bin/env bash
# Every table of docs/performance.md, measured side by side in one run on
# this machine and printed as Markdown, each part headed by the machine it
# ran on (CPU model, cores, load average) and the time:
#
#   module      a Render call against the literal renderer and the floor
#               (bench/render_bench.cpp, bench/render_figures.py), on one core
#   converter   the host's colour conversion in each of its forms beside
#               libyuv's (bench/output/yuv_conversion_bench.cpp), on one core
#   host        the host beside the encoder alone on the same frames
#               (bench/host/host_and_encoder.sh), on each of HOST_CORE_SETS
#   segments    a render in one piece against segments
#               (bench/host/segment_scaling.sh), on each of SEGMENT_CORE_SETS
#   player      the player's start, memory and CPU a frame for a song of 10 s
#               and of an hour (bench/player/play_figures.sh), and its loop
#               against the floor (bench/player/player_frame_bench.cpp)
#   maths       the module's sine, cosine and logarithm beside glibc's and
#               LLVM libc's (bench/math_figures.py), on one core
#
# Usage: bench/performance_figures.sh [BENCH_BUILD] [RELEASE_BUILD] > figures.md
#        (defaults build/bench and build/release; both must be built)
# Environment: PARTS (default "module converter host segments player maths"),
#              CPU (the core of the one-core parts, default 13),
#              HOST_CORE_SETS ("0,1 0-3"), SEGMENT_CORE_SETS ("0,1 0-2 0-3 0-14"),
#              SEGMENT_DURATIONS ("20 60"), ROUNDS (3), WORK (scratch folder).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/host/measure.sh

bench_build=${1:-build/bench}
release_build=${2:-build/release}
bench_setup performance_figures "$release_build"
parts=${PARTS:-"module converter host segments player maths"}
cpu=${CPU:-13}
rounds=${ROUNDS:-3}

heading() { # title cores
  echo
  echo "## $1"
  echo
  echo "Run $(date -u '+%Y-%m-%d %H:%M UTC') on $(machine_of "$2")."
  echo
}

for part in $parts; do
  case $part in
    module)
      heading "Module" "$cpu"
      taskset -c "$cpu" "$bench_build/bench/morvane_bench" \
        --benchmark_filter='Render|Host|LineWalk' --benchmark_min_time=0.1 \
        --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true --benchmark_format=json \
        --benchmark_out="$work/render.json" --benchmark_out_format=json > /dev/null
      bench/render_figures.py "$work/render.json" "$work/render-time-per-frame.png"
      ;;
    converter)
      heading "Colour conversion" "$cpu"
      echo "| benchmark | ms a frame (median of 7) |"
      echo "|---|---:|"
      taskset -c "$cpu" "$bench_build/bench/morvane_yuv_conversion_bench" \
        --benchmark_filter='Libyuv|Converter' --benchmark_repetitions=7 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true |
        awk '$1 ~ /_median$/ { name = $1; sub(/_median$/, "", name); print "| " name " | " $4 " |" }' |
        sort
      ;;
    host)
      heading "Host against the encoder" "$(echo "${HOST_CORE_SETS:-0,1 0-3}" | tr ' ' ',')"
      CORE_SETS=${HOST_CORE_SETS:-"0,1 0-3"} ROUNDS=$rounds WORK="$work/host" \
        bench/host/host_and_encoder.sh "$release_build"
      ;;
    segments)
      heading "Segments" "$(echo "${SEGMENT_CORE_SETS:-0,1 0-2 0-3 0-14}" | tr ' ' ',')"
      CORE_SETS=${SEGMENT_CORE_SETS:-"0,1 0-2 0-3 0-14"} DURATIONS=${SEGMENT_DURATIONS:-"20 60"} \
        ROUNDS=$rounds WORK="$work/segments" bench/host/segment_scaling.sh "$release_build" |
        awk '/^#/ { print; next } $1 == "cores" { print "| cores | seconds | run | wall s | speed | CPU s | cores busy | frames | machine |"; print "|---:|---:|---|---:|---:|---:|---:|---:|---|"; next }
             { m = ""; for (i = 9; i <= NF; i++) m = m " " $i; print "| " $1 " | " $2 " | " $3 " | " $4 " | " $5 " | " $6 " | " $7 " | " $8 " |" m " |" }'
      ;;
    player)
      heading "Player" "$cpu"
      CPU=$cpu ROUNDS=$rounds WORK="$work/player" bench/player/play_figures.sh "$release_build"
      echo
      xvfb-run -a -s "-screen 0 1920x1080x24" taskset -c "$cpu" \
        "$bench_build/bench/player/player_frame_bench" --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true | awk '/_median/'
      ;;
    maths)
      heading "Maths" "$cpu"
      bench/math_figures.py --cpu "$cpu" --repetitions 7 --bench "$bench_build/bench/morvane_math_bench"
      ;;
    *) echo "performance_figures: unknown part $part" >&2; exit 2 ;;
  esac
done
