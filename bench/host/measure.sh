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
