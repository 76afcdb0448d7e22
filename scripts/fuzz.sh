#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: Clang, ASan + UBSan) and
# runs each one: first over its committed seed corpus (fuzz/corpus/<target>/,
# -runs=0, every input once), then for a bounded time with new inputs. Any
# crash, sanitizer report, failed check, time-out or memory blow-up is a
# finding: the input is left in the work folder and the script fails.
#
#   scripts/fuzz.sh                                 # every target, 15 s each
#   scripts/fuzz.sh --time 2h --workers 6           # a long campaign
#   scripts/fuzz.sh -t 600 raster ini_reader        # two targets, 10 min each
#
#   -t, --time DURATION   new inputs per target: seconds, or 90s, 30m, 8h
#                         (default: FUZZ_SECONDS, else 15)
#   -w, --workers N       fuzzing processes per target, sharing one corpus
#                         (libFuzzer's -fork=N; default: FUZZ_WORKERS, else 1)
#
# New inputs go to a scratch folder, never into the committed corpus; see
# fuzz/README.md for keeping them.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n 's/^#   //p' "$0" | head -n 3 >&2
  echo "fuzz: $1" >&2
  exit 2
}

# "90", "90s", "30m", "8h" -> seconds.
seconds_of() {
  local text=$1
  case "$text" in
    *[!0-9smh]* | "" | [smh]*) return 1 ;;
    *h) echo $((${text%h} * 3600)) ;;
    *m) echo $((${text%m} * 60)) ;;
    *s) echo "${text%s}" ;;
    *) echo "$text" ;;
  esac
}

seconds=$(seconds_of "${FUZZ_SECONDS:-15}") || usage "FUZZ_SECONDS is not a duration"
workers=${FUZZ_WORKERS:-1}
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t | --time)
      [ $# -ge 2 ] || usage "$1 needs a duration"
      seconds=$(seconds_of "$2") || usage "'$2' is not a duration (seconds, or 90s, 30m, 8h)"
      shift 2 ;;
    -w | --workers)
      [ $# -ge 2 ] || usage "$1 needs a number"
      workers=$2
      shift 2 ;;
    -*) usage "unknown option $1" ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$workers" in
  "" | *[!0-9]* | 0) usage "the worker count must be a whole number from 1" ;;
esac
[ "$seconds" -ge 1 ] || usage "the duration must be at least one second"
if [ ${#targets[@]} -eq 0 ]; then
  targets=(raster entry_points ini_reader frame_analysis settings_diagnosis mp4_boxes
           matroska_elements option_text wav_pcm compressed_audio ffmpeg_streams)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}"

work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Leaks inside libraries that nothing the host calls can free, suppressed by
# name (the file says which and why); every other leak is a finding.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan_suppressions.txt:print_suppressions=0"
status=0
for target in "${targets[@]}"; do
  binary=build/fuzz/fuzz/fuzz_$target
  corpus=fuzz/corpus/$target
  # Each target's own temporary folder: libFuzzer's -fork keeps its jobs'
  # files there, and whatever a run leaves in it is a finding.
  mkdir -p "$work/$target/new" "$work/$target/artifacts" "$work/$target/tmp"
  common=(-timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=0
          "-artifact_prefix=$work/$target/artifacts/")
  echo "== fuzz $target: seed corpus ($(ls "$corpus" | wc -l) inputs)"
  if ! TMPDIR="$work/$target/tmp" "$binary" "${common[@]}" -runs=0 "$corpus" \
      >"$work/$target/replay.log" 2>&1; then
    tail -n 40 "$work/$target/replay.log"
    echo "fuzz: $target fails on its seed corpus" >&2
    status=1
    continue
  fi
  parallel=()
  if [ "$workers" -gt 1 ]; then
    parallel=(-fork="$workers")
  fi
  echo "== fuzz $target: ${seconds} s of new inputs, $workers worker(s)"
  if ! TMPDIR="$work/$target/tmp" "$binary" "${common[@]}" "${parallel[@]}" \
      -max_total_time="$seconds" "$work/$target/new" "$corpus" >"$work/$target/fuzz.log" 2>&1; then
    tail -n 40 "$work/$target/fuzz.log"
    kept=build/fuzz/findings/$target
    mkdir -p "$kept"
    cp "$work/$target/artifacts/"* "$kept/" 2>/dev/null || true
    echo "fuzz: $target found a failing input, kept in $kept" >&2
    status=1
    continue
  fi
  grep -E '^Done [0-9]+ runs|^#[0-9]+: cov' "$work/$target/fuzz.log" | tail -n 1 || true
  if [ -n "$(ls -A "$work/$target/tmp")" ]; then
    ls -A "$work/$target/tmp" | head -n 5
    echo "fuzz: $target left temporary files" >&2
    status=1
  fi
done
exit $status
