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
#   quality     each --quality name in each container: speed, size, SSIM
#               (bench/host/quality_grid.sh), on GRID_CORES
#   vp9         libvpx-vp9's settings on the module's picture
#               (bench/host/vp9_grid.sh), on GRID_CORES
#   colours     the curves' colours through 4:2:0, 4:4:4 and doubled pixels
#               (bench/host/colour_grid.sh), on GRID_CORES
#   maths       the module's sine, cosine and logarithm beside glibc's and
#               LLVM libc's (bench/math_figures.py), on one core
#   player      the player's start, memory and CPU a frame for a song of 10 s
#               and of an hour (bench/player/play_figures.sh), and its loop
#               against the floor (bench/player/player_frame_bench.cpp)
#   element     the GStreamer element beside goom, a frame's CPU at three
#               sizes (bench/gstreamer/element_speed.sh), on every core
#
# Usage: bench/performance_figures.sh [BENCH_BUILD] [RELEASE_BUILD] > figures.md
#        (defaults build/bench and build/release; both must be built)
# Environment: PARTS (default: all of the above, in that order),
#              CPU (the core of the one-core parts, default 13),
#              HOST_CORE_SETS ("0,1 0-3"), SEGMENT_CORE_SETS ("0,1 0-2 0-3 0-14"),
#              SEGMENT_DURATIONS ("20 60"), GRID_CORES ("12,13"), ROUNDS (3),
#              WORK (scratch folder).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/host/measure.sh

bench_build=${1:-build/bench}
release_build=${2:-build/release}
bench_setup performance_figures "$release_build"
parts=${PARTS:-"module converter host segments quality vp9 colours maths player element"}
cpu=${CPU:-13}
rounds=${ROUNDS:-3}
grid_cores=${GRID_CORES:-12,13}

heading() { # title cores
  echo
  echo "## $1"
  echo
  echo "Run $(date -u '+%Y-%m-%d %H:%M UTC') on $(machine_of "$2")."
  echo
}

# A grid script's output as a table: its "# ..." line as it is (the run's
# cores and load), then its header of field names and its rows.
as_table() {
  awk '/^#/ { print; print ""; next }
       !header { header = 1; row = "|"; rule = "|"
                 for (i = 1; i <= NF; i++) { row = row " " $i " |"; rule = rule "---|" }
                 print row; print rule; next }
       { row = "|"; for (i = 1; i <= NF; i++) row = row " " $i " |"; print row }'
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
    quality)
      heading "Quality names" "$grid_cores"
      CORES=$grid_cores WORK="$work/quality" bench/host/quality_grid.sh "$release_build" | as_table
      ;;
    vp9)
      heading "VP9 settings" "$grid_cores"
      CORES=$grid_cores WORK="$work/vp9" bench/host/vp9_grid.sh "$release_build" | as_table
      ;;
    colours)
      heading "Colours of the curves" "$grid_cores"
      CORES=$grid_cores WORK="$work/colours" bench/host/colour_grid.sh "$release_build" | as_table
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
    element)
      heading "GStreamer element" "0-$(($(nproc) - 1))"
      for run in "1280x720 60" "1920x1080 60" "320x200 25"; do
        read -r size fps <<<"$run"
        echo '```'
        WORK="$work/element" bench/gstreamer/element_speed.sh "$release_build" "$size" "$fps"
        echo '```'
      done
      ;;
    *) echo "performance_figures: unknown part $part" >&2; exit 2 ;;
  esac
done
