# Shared by the host's benchmark scripts (sourced, not run): the program
# and a scratch folder, timing, the size and quality of a video, and the
# real recordings they measure on.

# Sets `morvane` to the program of the build folder $2 (default
# build/release) and `work` to WORK or a new scratch folder under /var/tmp,
# removed when the script ends; $1 names the script in messages.
bench_setup() {
  morvane=$(realpath "${2:-build/release}/host/morvane")
  [ -x "$morvane" ] || { echo "$1: build morvane first ($morvane)" >&2; exit 1; }
  work=${WORK:-$(mktemp -d "/var/tmp/morvane-$1-XXXXXX")}
  mkdir -p "$work"
  trap 'rm -rf "$work"' EXIT
}

# Runs a command and prints its wall-clock seconds.
seconds_of() {
  local begin end
  begin=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$begin" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

# Runs a command (or a function) and prints the CPU seconds (user +
# system) it and its children used; its own error output stays.
cpu_seconds_of() {
  local TIMEFORMAT="%3U %3S" report
  report=$( { time "$@" 2>&3 >/dev/null; } 3>&2 2>&1)
  awk '{ printf "%.3f", $1 + $2 }' <<<"$report"
}

# Runs a command (or a function) and prints its wall-clock seconds and
# the CPU seconds (user + system) it and its children used.
wall_and_cpu_of() {
  local TIMEFORMAT="%3R %3U %3S" report
  report=$( { time "$@" 2>&3 >/dev/null; } 3>&2 2>&1)
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$report"
}

# The smaller of two times.
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; }

# a / b to the given decimals.
ratio() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { printf "%.*f", d, a / b }'; }

# The video stream's frames, counted packet by packet.
frames_of() {
  ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
    -of csv=p=0 "file:$1"
}

# Video bitrate in kbit/s: the video stream's bytes over the duration $2.
video_kbit() {
  ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "file:$1" |
    awk -v d="$2" '{ s += $1 } END { printf "%.0f", s * 8 / d / 1000 }'
}

# Mean and worst per-frame SSIM (the "All" value) of the video $1 against
# the video $2, frame by frame: the time stamps are renumbered first, since
# WebM's are in milliseconds, and pairing 60 fps frames by them would
# compare neighbours now and then.
ssim_of() {
  ffmpeg -hide_banner -loglevel error -i "file:$1" -i "file:$2" \
    -lavfi "[0:v]settb=1/60,setpts=N[a];[1:v]settb=1/60,setpts=N[b];[a][b]ssim=stats_file=$work/ssim.txt" \
    -fps_mode passthrough -f null -
  ssim_stats
}

# The same for the alpha plane of the video $1 against that of the frames
# in the folder $2 (as morvane frames writes them: lossless PNGs) at the
# rate $3. VP9's alpha is a second stream that only libvpx's decoder reads.
alpha_ssim_of() {
  local decoder=()
  [ "${1##*.}" = webm ] && decoder=(-c:v libvpx-vp9)
  ffmpeg -hide_banner -loglevel error "${decoder[@]}" -i "file:$1" \
    -framerate "$3" -i "file:$2/frame-%06d.png" \
    -lavfi "[0:v]alphaextract,format=gray,settb=1/60,setpts=N[a];[1:v]alphaextract,format=gray,settb=1/60,setpts=N[b];[a][b]ssim=stats_file=$work/ssim.txt" \
    -fps_mode passthrough -f null -
  ssim_stats
}

# Mean and worst of the "All" values of the stats file the two above write.
ssim_stats() {
  awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^All:/) { v = substr($i, 5); s += v; n++;
         if (n == 1 || v < m) m = v } } END { printf "%.5f %.5f", s / n, m }' "$work/ssim.txt"
}

# The real recordings: the songs of Debian's fretsonfire-songs-muldjord
# (scripts/setup.sh bench), measured only, never copied into the tree.
recordings_folder=/usr/share/games/fretsonfire/data/songs

# The recordings installed, one path a line, in order.
recordings() { find "$recordings_folder" -name song.ogg 2>/dev/null | sort; }

# Writes the recording $1 as the band plays it (the game keeps the guitar
# apart: it is mixed back in) from START for LENGTH seconds to the WAV $4.
mix_recording() {
  local parts=(-ss "$2" -t "$3" -i "file:$1")
  local guitar
  guitar="$(dirname "$1")/guitar.ogg"
  [ -f "$guitar" ] && parts+=(-ss "$2" -t "$3" -i "file:$guitar")
  ffmpeg -hide_banner -loglevel error -y "${parts[@]}" \
    -filter_complex "amix=inputs=$((${#parts[@]} / 6)):normalize=0" -ac 2 -ar 44100 \
    -c:a pcm_s16le "file:$4"
}

# Writes the demo's sound track to the WAV $2, with morvane $1.
demo_audio() {
  "$1" demo -o "$work/demo-video" --quiet
  ffmpeg -hide_banner -loglevel error -y -i "file:$work/demo-video/demo.mp4" -vn -c:a pcm_s16le \
    "file:$2"
  rm -rf "$work/demo-video"
}

# Writes the input NAME, SECONDS long, to the WAV $3: music (synthetic: a
# bass line, a chord, noise bursts, stereo movement), demo (the demo's sound
# track, looped to the length) or recording (the first real recording, from
# 40 s on). Returns 1, saying so, when the recordings are not installed.
make_input() {
  case $1 in
    music)
      ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "sine=frequency=55:duration=$2:sample_rate=44100" \
        -f lavfi -i "sine=frequency=220:duration=$2:sample_rate=44100" \
        -f lavfi -i "sine=frequency=277:duration=$2:sample_rate=44100" \
        -f lavfi -i "anoisesrc=duration=$2:sample_rate=44100:amplitude=0.3:seed=7" \
        -filter_complex "[0]volume=0.6,tremolo=f=2:d=0.9[b];[1][2]amix=2,volume=0.5,apulsator=hz=0.25[c];\
[3]highpass=f=6000,tremolo=f=8:d=1[h];[b][c][h]amix=3:normalize=0,aformat=channel_layouts=stereo[out]" \
        -map "[out]" -c:a pcm_s16le "file:$3" ;;
    demo)
      demo_audio "$morvane" "$work/demo-once.wav"
      ffmpeg -hide_banner -loglevel error -y -stream_loop -1 -i "file:$work/demo-once.wav" \
        -t "$2" -c:a pcm_s16le "file:$3" ;;
    recording)
      local first
      first=$(recordings | head -1)
      [ -n "$first" ] || { echo "no recordings installed; $1 skipped" >&2; return 1; }
      mix_recording "$first" 40 "$2" "$3" ;;
    *) echo "unknown input $1" >&2; exit 1 ;;
  esac
}

# The machine a figure comes from: "AMD EPYC (family 26, model 2), 2 of 15
# cores (taskset 0,1), load average 12.1 10.3 9.8"; $1 is the taskset list
# of the run.
machine_of() {
  local model
  model=$(awk -F': *' '/^model name/ { name = $2 } /^cpu family/ { family = $2 }
    /^model[ \t]*:/ { number = $2 } END { printf "%s (family %s, model %s)", name, family, number }' /proc/cpuinfo)
  echo "$model, $(taskset -c "$1" nproc) of $(nproc) cores (taskset $1), load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
