#!/usr/bin/env bash
# How fast morvane renders video, like for like against ffmpeg's own
# showwaves filter, and against the floor: ffmpeg encoding the very same
# frames from a file. Beside each speed: the video's bitrate and its mean
# and worst-frame SSIM against a lossless encode of its own frames.
#
# Every run encodes SECONDS_OF_AUDIO of each input at 60 fps with libx264
# (the same PRESET and CRF everywhere) plus AAC audio, pinned with taskset
# to the same CORES, at each of SIZES:
#
#   morvane yuv420p  morvane render in one piece (--segments 1), frames
#                    converted to yuv420p in the host
#   morvane bgra     the same with --pipe-format bgra (ffmpeg converts)
#   morvane segments morvane render as it comes (segments on the cores when
#                    the audio is long enough, yuv420p)
#   showwaves 60     ffmpeg showwaves at a true 60 fps: the audio resampled
#                    to 60 x width Hz first (115200 at 1920 wide; see below)
#   showwaves rate=60  showwaves=rate=60 on the 44.1 kHz audio, as one would
#                    write it first: its frame rate is in the fps column
#   floor yuv420p    the frames of "morvane yuv420p", rendered beforehand into
#                    a file, encoded by ffmpeg from that file
#   floor bgra       the same for the BGRA frames (SKIP_BGRA_FLOOR=1 skips it)
#
# showwaves draws `n` samples per column, at least one, and sends a frame
# when a row of columns is full: at 1920 wide a frame needs 1920 samples,
# so 44100 Hz gives 44100 / 1920 = 23 frames a second whatever rate= says.
# At 115200 Hz, n = 115200 / (60 * 1920) = 1 exactly: 60 frames a second.
#
# The host's own cost per frame: CPU seconds of morvane rendering into a
# stand-in for ffmpeg that throws the frames away, over the frames; the
# encoder's: CPU seconds of the floor run over the frames.
#
# Inputs (INPUTS): music (synthetic: a bass line, a chord, noise bursts),
# demo (the demo's sound track), recording (the first real recording of
# Debian's fretsonfire-songs-muldjord, from 40 s on; skipped when missing).
#
# Each run is repeated REPEAT times, the repeats interleaved, and the
# fastest time kept: on a shared machine other work lands on the pinned
# cores now and then, and only ever makes a run slower.
#
# HOST_ONLY=1 measures the host's own cost alone, REPEAT times, and
# prints each run: for comparing two builds of the host.
#
# Usage: bench/host/render_speed.sh [BUILD_DIR]   (default build/release)
# Environment: CORES (taskset list, default 0,1), PRESET (veryfast), CRF (19),
#              REPEAT (3), SIZES ("1920x1080 1280x720"), SECONDS_OF_AUDIO (60),
#              INPUTS ("music demo recording"), SKIP_BGRA_FLOOR=1, HOST_ONLY=1,
#              WORK (scratch folder; needs about 45 GB for a minute's 1080p
#              BGRA floor, default a new folder under /var/tmp).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/host/measure.sh

bench_setup render_speed "${1:-}"
cores=${CORES:-0,1}
preset=${PRESET:-veryfast}
crf=${CRF:-19}
repeat=${REPEAT:-3}
fps=60
sizes=${SIZES:-"1920x1080 1280x720"}
duration=${SECONDS_OF_AUDIO:-60}
input_names=${INPUTS:-"music demo recording"}
inputs=()
for name in $input_names; do
  make_input "$name" "$duration" "$work/$name.wav" || continue
  inputs+=("$name")
done

# A stand-in for ffmpeg that stores the frames morvane pipes to it in
# MORVANE_BENCH_RAW, then has the real ffmpeg write a tiny whole file under
# the output name (the last argument), since morvane checks that the file
# it was given is whole and that its sound was read.
fake_bin="$work/fake-ffmpeg"
mkdir -p "$fake_bin"
MORVANE_BENCH_FFMPEG=$(command -v ffmpeg)
export MORVANE_BENCH_FFMPEG
cat > "$fake_bin/ffmpeg" <<'SCRIPT'
#!/bin/sh
# The sound on pipe 3 is read to its end as the real encoder would.
cat <&3 > /dev/null &
cat > "$MORVANE_BENCH_RAW"
wait
for output; do :; done
exec "$MORVANE_BENCH_FFMPEG" -hide_banner -loglevel error -y -f lavfi -i color=s=16x16:d=0.1 "$output"
SCRIPT
chmod +x "$fake_bin/ffmpeg"

pinned() { taskset -c "$cores" "$@"; }

morvane_render() { # audio output size format preset crf [options]
  pinned "$morvane" render "$1" -o "$2" --size "$3" --fps $fps --pipe-format "$4" \
    --preset "$5" --crf "$6" --quiet "${@:7}"
}

# The host alone: its frames drawn, converted and piped to the stand-in,
# which drops them; prints the CPU seconds.
host_run() { # audio size
  MORVANE_BENCH_RAW=/dev/null PATH="$fake_bin:$PATH" cpu_seconds_of pinned \
    "$morvane" render "$1" -o "$work/raw.mp4" --size "$2" --fps $fps --quiet --segments 1
}

showwaves() { # audio output size resample(yes|no) preset crf
  # One sample a column at the frame rate: fps x width samples a second.
  local before=""
  [ "$4" = yes ] && before="aresample=$((fps * ${3%x*})),"
  pinned ffmpeg -hide_banner -loglevel error -y -i "file:$1" \
    -filter_complex "[0:a]${before}showwaves=s=$3:rate=$fps:mode=line,format=yuv420p[v]" \
    -map "[v]" -map 0:a -c:v libx264 -preset "$5" -crf "$6" -pix_fmt yuv420p -c:a aac -b:a 192k \
    "file:$2"
}

floor() { # format size output
  pinned ffmpeg -hide_banner -loglevel error -y \
    -f rawvideo -pix_fmt "$1" -video_size "$2" -framerate $fps \
    -i "file:$work/frames.$1" -i "file:$audio" -map 0:v:0 -map 1:a:0 \
    -c:v libx264 -preset "$preset" -crf "$crf" -pix_fmt yuv420p -c:a aac -b:a 192k "file:$3"
}

echo "# cores: $cores ($(pinned nproc) of $(nproc)); preset $preset; crf $crf; ${duration} s at $fps fps; best of $repeat; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# recordings: $(recordings | head -1)"
printf '%-10s %-10s %-17s %8s %7s %6s %7s %8s %8s\n' \
  size input run seconds speed fps kbit_s ssim ssim_min
for size in $sizes; do
  for input in "${inputs[@]}"; do
    audio="$work/$input.wav"
    declare -A took=()
    # Keeps the smaller of the time so far and a new one.
    record() { took[$1]=$(least "${took[$1]:-1e30}" "$2"); }

    if [ "${HOST_ONLY:-0}" = 1 ]; then
      frames=$(( $(ffprobe -v error -show_entries format=duration -of csv=p=0 "file:$audio" |
        awk '{ printf "%d", $1 * 1000 }') * fps / 1000 ))
      runs=""
      for ((round = 1; round <= repeat; round++)); do
        runs+=" $(ratio "$(host_run "$audio" "$size")" "$frames" 5 | awk '{ printf "%.2f", $1 * 1000 }')"
      done
      echo "# $size $input: host CPU ms a frame, each run:$runs (about $frames frames;" \
        "load average $(cut -d' ' -f1-3 /proc/loadavg))"
      continue
    fi
    formats="yuv420p"
    [ "${SKIP_BGRA_FLOOR:-0}" = 1 ] || formats="yuv420p bgra"
    for format in $formats; do
      MORVANE_BENCH_RAW="$work/frames.$format" PATH="$fake_bin:$PATH" "$morvane" render "$audio" \
        -o "$work/raw.mp4" --size "$size" --fps $fps --quiet --pipe-format "$format" --segments 1
    done
    host_cpu=$(host_run "$audio" "$size")
    encoder_cpu=$(cpu_seconds_of floor yuv420p "$size" "$work/floor_yuv420p.mp4")

    for ((round = 1; round <= repeat; round++)); do
      record morvane_yuv "$(seconds_of morvane_render "$audio" "$work/morvane_yuv.mp4" "$size" \
        yuv420p "$preset" "$crf" --segments 1)"
      record morvane_bgra "$(seconds_of morvane_render "$audio" "$work/morvane_bgra.mp4" "$size" \
        bgra "$preset" "$crf" --segments 1)"
      record morvane_segments "$(seconds_of morvane_render "$audio" "$work/morvane_segments.mp4" \
        "$size" yuv420p "$preset" "$crf")"
      record showwaves_60 "$(seconds_of showwaves "$audio" "$work/showwaves_60.mp4" "$size" yes \
        "$preset" "$crf")"
      record showwaves_rate60 "$(seconds_of showwaves "$audio" "$work/showwaves_rate60.mp4" \
        "$size" no "$preset" "$crf")"
      for format in $formats; do
        record "floor_$format" "$(seconds_of floor "$format" "$size" "$work/floor_$format.mp4")"
      done
    done
    for format in $formats; do
      rm -f "$work/frames.$format"
    done

    # Lossless encodes of the same pictures, for the SSIM.
    morvane_render "$audio" "$work/morvane_lossless.mp4" "$size" yuv420p ultrafast 0 --segments 1
    showwaves "$audio" "$work/showwaves_60_lossless.mp4" "$size" yes ultrafast 0
    showwaves "$audio" "$work/showwaves_rate60_lossless.mp4" "$size" no ultrafast 0
    for run in morvane_yuv morvane_bgra morvane_segments showwaves_60 showwaves_rate60 floor_yuv420p floor_bgra; do
      [ -n "${took[$run]:-}" ] || continue
      case $run in
        morvane_* | floor_*) reference=morvane_lossless ;;
        *) reference=${run}_lossless ;;
      esac
      video="$work/$run.mp4"
      printf '%-10s %-10s %-17s %8.2f %7s %6.1f %7s %8s %8s\n' "$size" "$input" "$run" \
        "${took[$run]}" "$(ratio "$duration" "${took[$run]}" 2)x" \
        "$(ratio "$(frames_of "$video")" "$duration" 1)" "$(video_kbit "$video" "$duration")" \
        $(ssim_of "$video" "$work/$reference.mp4")
    done
    frames=$(frames_of "$work/morvane_yuv.mp4")
    echo "# $size $input: floor/morvane $(ratio "${took[floor_yuv420p]}" "${took[morvane_yuv]}" 3) (yuv420p);" \
      "showwaves 60 / morvane $(ratio "${took[showwaves_60]}" "${took[morvane_yuv]}" 3);" \
      "CPU ms a frame: host $(ratio "$host_cpu" "$frames" 5 | awk '{ printf "%.2f", $1 * 1000 }')," \
      "encoder $(ratio "$encoder_cpu" "$frames" 5 | awk '{ printf "%.2f", $1 * 1000 }')"
    unset took
  done
done
