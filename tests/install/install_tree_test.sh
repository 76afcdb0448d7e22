#!/usr/bin/env bash
# Installs the build into a temporary prefix through DESTDIR, moves the
# whole prefix somewhere else, and runs the installed program from an empty
# folder: it must find its module relative to itself, with nothing of the
# build tree in reach. The GStreamer plugin likewise finds its module and
# its module's program from the moved prefix, run by GStreamer's own tools
# unless RUN_GSTREAMER is 0 (they cannot load a sanitized build's plugin);
# "none" for a build without the plugin.
#
#   install_tree_test.sh BUILD_DIR MODULE_DIR RUN_GSTREAMER [PLUGIN_DIR PROGRAM_DIR]
#   (the folders relative to the prefix)
set -euo pipefail
build=$1
module_dir=$2
run_gstreamer=$3
plugin_files=()
if [ "$run_gstreamer" != none ]; then
  plugin_files=("$4/libgstmorvane.so" "$5/morvane-module-process")
  plugin_dir=$4
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install_tree_test: $*" >&2; exit 1; }

DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/morvane >"$work/install.log" \
  || { cat "$work/install.log"; fail "cmake --install failed"; }
staged="$work/stage/opt/morvane"
for file in bin/morvane "$module_dir/Morvane.svp" "${plugin_files[@]}" share/man/man1/morvane.1.gz \
    share/bash-completion/completions/morvane share/doc/morvane/README.md \
    share/doc/morvane/LICENSE share/doc/morvane/morvane-sample.ini share/doc/morvane/docs/host.md; do
  [ -f "$staged/$file" ] || fail "$file was not installed"
done
# Debian's copyright and changelog files belong to the package alone.
[ ! -e "$staged/share/doc/morvane/copyright" ] || fail "a plain install carries the package's copyright file"
# Nothing but what the list above and the guide account for.
unexpected=$(cd "$staged" && find . -type f ! -path './share/doc/morvane/docs/*' | sort | grep -vxF \
  -e ./bin/morvane -e "./$module_dir/Morvane.svp" "${plugin_files[@]/#/-e./}" \
  -e ./share/man/man1/morvane.1.gz \
  -e ./share/bash-completion/completions/morvane -e ./share/doc/morvane/README.md \
  -e ./share/doc/morvane/LICENSE -e ./share/doc/morvane/morvane-sample.ini || true)
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"
for binary in bin/morvane "${plugin_files[@]}"; do
  if readelf -d "$staged/$binary" | grep -E 'RPATH|RUNPATH'; then
    fail "the installed $binary keeps a library search path"
  fi
done

# Moved as a whole, as a user relocating an unpacked prefix would.
mkdir -p "$work/moved"
mv "$staged" "$work/moved/prefix"
prefix="$work/moved/prefix"
run="$work/run"
mkdir "$run"
cd "$run"

"$prefix/bin/morvane" --version | grep -qE '^morvane [0-9]+\.[0-9]+\.[0-9]+' || fail "--version"

"$prefix/bin/morvane" info >info.txt 2>&1 || { cat info.txt; fail "morvane info failed"; }
grep -qxF "file:          $prefix/$module_dir/Morvane.svp" info.txt \
  || { cat info.txt; fail "info does not load the module of the moved prefix"; }
grep -qxF "name:          morvane..." info.txt || { cat info.txt; fail "info shows another module"; }

ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=1" -ac 2 tone.wav
"$prefix/bin/morvane" snapshot tone.wav --at 0.5 --size 64x48 -o still.png \
  || fail "snapshot from the moved prefix failed"
[ "$(head -c 8 still.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "still.png is no PNG"

"$prefix/bin/morvane" demo -q -o demo --size 64x48 --fps 10 || fail "demo from the moved prefix failed"
[ -s demo/demo.mp4 ] && [ -s demo/demo.png ] || fail "demo wrote no video and still"

# The plugin, by GST_PLUGIN_PATH, with a registry of this run's own: its
# default module is the moved prefix's, and it draws a frame of the tone.
if [ "$run_gstreamer" = 1 ]; then
  export GST_REGISTRY="$work/registry.bin"
  GST_PLUGIN_PATH="$prefix/$plugin_dir" gst-inspect-1.0 morvane >inspect.txt 2>&1 \
    || { cat inspect.txt; fail "gst-inspect-1.0 does not find the installed plugin"; }
  grep -qF "Default: \"$prefix/$module_dir/Morvane.svp\"" inspect.txt \
    || { cat inspect.txt; fail "the plugin's default module is not the moved prefix's"; }
  GST_PLUGIN_PATH="$prefix/$plugin_dir" gst-launch-1.0 -q filesrc location=tone.wav ! decodebin \
    ! audioconvert ! audioresample ! morvane ! video/x-raw,width=64,height=48 ! videoconvert \
    ! pngenc snapshot=true ! filesink location=frame.png >launch.txt 2>&1 \
    || { cat launch.txt; fail "gst-launch-1.0 with the installed plugin failed"; }
  [ "$(head -c 8 frame.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "frame.png is no PNG"
  unset GST_REGISTRY
fi

# MORVANE_MODULE names another module; --module overrides both.
status=0
MORVANE_MODULE="$run/none.svp" "$prefix/bin/morvane" info 2>err.txt || status=$?
[ "$status" -eq 4 ] || fail "MORVANE_MODULE naming no file: exit $status, not 4"
grep -qF "morvane: $run/none.svp: no such module file (named by MORVANE_MODULE)" err.txt \
  || { cat err.txt; fail "the error does not name MORVANE_MODULE's file"; }
MORVANE_MODULE="$run/none.svp" "$prefix/bin/morvane" snapshot tone.wav --at 0 --size 64x48 \
  -o again.png --module "$prefix/$module_dir/Morvane.svp" || fail "--module did not override MORVANE_MODULE"

# Without its module the program says where it looked.
rm "$prefix/$module_dir/Morvane.svp"
status=0
"$prefix/bin/morvane" info 2>err.txt || status=$?
[ "$status" -eq 4 ] || fail "missing module: exit $status, not 4"
grep -qF "morvane: $prefix/$module_dir/Morvane.svp: no such module file (looked for it at $prefix/bin/Morvane.svp and here; use --module PATH or set MORVANE_MODULE)" err.txt \
  || { cat err.txt; fail "the missing module's error does not say where it looked"; }
echo "install_tree_test: installed, moved and ran from $prefix"
