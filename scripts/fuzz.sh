#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: Clang, ASan + UBSan) and
# runs each one: first over its committed seed corpus (fuzz/corpus/<target>/,
# -runs=0, every input once), then for a bounded time with new inputs. Any
# crash, sanitizer report, failed check, time-out or memory blow-up is a
# finding: the input is left in the work folder and the script fails.
#
#   scripts/fuzz.sh              # every target, FUZZ_SECONDS (15) each
#   FUZZ_SECONDS=600 scripts/fuzz.sh raster ini_reader
#
# New inputs go to a scratch folder, never into the committed corpus; see
# fuzz/README.md for keeping them.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-15}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(raster entry_points ini_reader frame_analysis wav_pcm)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}"

work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
for target in "${targets[@]}"; do
  binary=build/fuzz/fuzz/fuzz_$target
  corpus=fuzz/corpus/$target
  mkdir -p "$work/$target/new" "$work/$target/artifacts"
  common=(-timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=0
          "-artifact_prefix=$work/$target/artifacts/")
  echo "== fuzz $target: seed corpus ($(ls "$corpus" | wc -l) inputs)"
  if ! "$binary" "${common[@]}" -runs=0 "$corpus" >"$work/$target/replay.log" 2>&1; then
    tail -n 40 "$work/$target/replay.log"
    echo "fuzz: $target fails on its seed corpus" >&2
    status=1
    continue
  fi
  echo "== fuzz $target: ${seconds} s of new inputs"
  if ! "$binary" "${common[@]}" -max_total_time="$seconds" "$work/$target/new" "$corpus" \
      >"$work/$target/fuzz.log" 2>&1; then
    tail -n 40 "$work/$target/fuzz.log"
    kept=build/fuzz/findings/$target
    mkdir -p "$kept"
    cp "$work/$target/artifacts/"* "$kept/" 2>/dev/null || true
    echo "fuzz: $target found a failing input, kept in $kept" >&2
    status=1
    continue
  fi
  grep -E '^Done [0-9]+ runs' "$work/$target/fuzz.log" | tail -n 1 || true
done
exit $status
