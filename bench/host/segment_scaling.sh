#!/usr/bin/env bash
# How much faster a render gets from its segments: the same song rendered
# in one piece (--segments 1) and in segments, each pinned with taskset to
# the same cores, for each set of cores in CORE_SETS and each length in
# DURATIONS. Both runs use every core they are given: in one piece libx264
# picks its own threads for all of them. Beside the wall-clock time: the CPU
# time of morvane and all its children, and so how many of the cores each
# run kept busy. ROUNDS rounds take turns, the order of the runs reversed
# every other round.
#
# The song: the real recordings of Debian's fretsonfire-songs-muldjord
# (scripts/setup.sh bench) played one after the other, cut at each length,
# or synthetic music when they are not installed.
#
# Usage: bench/host/segment_scaling.sh [BUILD_DIR]   (default build/release)
# Environment: CORE_SETS (default "0-14 0,1"), DURATIONS (seconds, default
#              600), SIZE (1920x1080), FPS (60), QUALITY (default), ROUNDS (1),
#              WORK (scratch folder), RUNS (default "one-piece segments": in one
#              piece, and in the segments `render -j N` makes when told to split
#              one a core, as long as each lasts 10 s; also "default": as
#              `render` chooses, and "segments-N": N segments).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/host/measure.sh

bench_setup segment_scaling "${1:-}"
core_sets=${CORE_SETS:-"0-14 0,1"}
durations=${DURATIONS:-600}
size=${SIZE:-1920x1080}
fps=${FPS:-60}
quality=${QUALITY:-default}
rounds=${ROUNDS:-1}
longest=$(printf '%s\n' $durations | sort -n | tail -1)
song="$work/song.flac"
mapfile -t recordings < <(recordings)
if [ "${#recordings[@]}" -gt 0 ]; then
  # Each song with its guitar part mixed back in, the songs one after the
  # other (13 minutes in all), cut at the length.
  inputs=()
  filters=""
  for i in "${!recordings[@]}"; do
    inputs+=(-i "file:${recordings[$i]}" -i "file:$(dirname "${recordings[$i]}")/guitar.ogg")
    filters+="[$((2 * i))][$((2 * i + 1))]amix=inputs=2:normalize=0[s$i];"
  done
  for i in "${!recordings[@]}"; do filters+="[s$i]"; done
  filters+="concat=n=${#recordings[@]}:v=0:a=1,atrim=0:$longest[out]"
  source="recordings: ${recordings[*]}"
else
  inputs=(-f lavfi -i "sine=frequency=110:duration=$longest" \
          -f lavfi -i "anoisesrc=duration=$longest:amplitude=0.3:seed=7")
  filters="[0]tremolo=f=2:d=0.9[b];[1]highpass=f=5000,tremolo=f=8:d=1[h];[b][h]amix=2[out]"
  source="synthetic music"
fi
ffmpeg -hide_banner -loglevel error -y "${inputs[@]}" -filter_complex "$filters" \
  -map "[out]" -ac 2 -ar 44100 -c:a flac "file:$song"

echo "# $source"
echo "# $size at $fps fps, --quality $quality; $(machine_of "$(taskset -pc $$ | sed 's/.*: //')")"
echo "cores seconds run wall_seconds speed cpu_seconds cores_busy frames machine"
for seconds in $durations; do
  audio="$work/song-$seconds.flac"
  ffmpeg -hide_banner -loglevel error -y -i "file:$song" -t "$seconds" -c:a flac "file:$audio"
  for cores in $core_sets; do
    n=$(taskset -c "$cores" nproc)
    for ((round = 1; round <= rounds; round++)); do
      runs=(${RUNS:-one-piece segments})
      if ((round % 2 == 0)); then
        mapfile -t runs < <(printf '%s\n' "${runs[@]}" | tac)
      fi
      for run in "${runs[@]}"; do
        case $run in
          one-piece) segments=(--segments 1) ;;
          default) segments=() ;;
          # One a core, each at least 10 s: what -j N made before it
          # weighed the cores.
          segments)
            count=$((seconds / 10 < n ? seconds / 10 : n))
            segments=(--segments "$((count > 1 ? count : 1))") ;;
          segments-*) segments=(--segments "${run#segments-}") ;;
          *) echo "unknown run: $run" >&2; exit 2 ;;
        esac
        read -r took cpu < <(wall_and_cpu_of taskset -c "$cores" "$morvane" render "$audio" \
          -o "$work/$run.mp4" --size "$size" --fps "$fps" --quality "$quality" --quiet "${segments[@]}")
        echo "$n $seconds $run $took $(ratio "$seconds" "$took" 2) $cpu $(ratio "$cpu" "$took" 1)" \
          "$(frames_of "$work/$run.mp4") $(machine_of "$cores")"
      done
    done
  done
  rm -f "$audio"
done
