#!/usr/bin/env bash
# Produces the release files of the 32-bit Windows module in out/release/:
#
#   Morvane.svp          the module (PE32 DLL, i686), checked before release
#   morvane-sample.ini   a settings section with every key, commented
#   INSTALL.txt          how to install the module and which keys it reads
#   SHA256SUMS           checksums of the three
#
# Cross-builds first (scripts/build-windows.sh). The folder is written
# anew, through a temporary folder, so a failed run leaves no partial
# release behind.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh

module=build/mingw32/module/Morvane.svp
objdump=$(command -v i686-w64-mingw32-objdump || true)
if [ -z "$objdump" ]; then
  echo "release: i686-w64-mingw32-objdump is missing; install binutils-mingw-w64-i686" >&2
  exit 1
fi
# Never ship a module that breaks the export, import, x87 or calling rules.
cmake -DOBJDUMP="$objdump" -DMODULE="$module" -P tests/windows/check_windows_module.cmake

mkdir -p out
staging=$(mktemp -d out/.release.XXXXXX)
trap 'rm -rf "$staging"' EXIT

cp "$module" "$staging/Morvane.svp"

printf '%s\r\n' \
  '; Settings of the Morvane visualisation module (Morvane.svp).' \
  ';' \
  '; The module reads these keys from section [Morvane] of the host player'"'"'s' \
  '; settings file each time the player asks it to open its settings. It never' \
  '; writes the file. A missing key takes the default shown; remove the ";" in' \
  '; front of a key to set it. Values are whole numbers, read with the Windows' \
  '; call GetPrivateProfileInt: write them in decimal (colours too).' \
  '' \
  '[Morvane]' \
  '' \
  '; Colour of the ball'"'"'s wire-frame lattice: a 32-bit pixel value,' \
  '; written into the player'"'"'s frame buffer unchanged.' \
  '; Default 2152747088 (hexadecimal 80505050).' \
  ';BallColour=2152747088' \
  '' \
  '; Colour of the curve of the left waveform channel.' \
  '; Default 2147533055 (hexadecimal 8000C0FF).' \
  ';LeftColour=2147533055' \
  '' \
  '; Colour of the curve of the right waveform channel.' \
  '; Default 2164244480 (hexadecimal 80FFC000).' \
  ';RightColour=2164244480' \
  '' \
  '; Drawing scale in units of 0.00001 of the frame height per world unit:' \
  '; 100000 means 1.0. Any value from 0 to 4294967295; 0 draws every point' \
  '; at the centre of the frame. Large values make long lines, most of them' \
  '; outside the frame, and slow drawing down. Default 450.' \
  ';DrawRatio=450' \
  '' \
  '; 0: fixed size. Any other value: the drawing swells with the energy of' \
  '; the spectrum (between 1.1 and 6.4 times the fixed size). Default 1.' \
  ';StrechBall=1' \
  > "$staging/morvane-sample.ini"

printf '%s\r\n' \
  'Morvane.svp - wire-frame ball visualisation module' \
  '==================================================' \
  '' \
  'A visualisation module for 32-bit Windows audio players that load ".svp"' \
  'modules. It draws a wire-frame ball, turned by the energy of the' \
  'spectrum, with the two waveform channels as curves around it.' \
  '' \
  'Installing' \
  '----------' \
  '1. Close the player.' \
  '2. Copy Morvane.svp into the player'"'"'s plug-in folder: the folder where' \
  '   the player keeps its other visualisation modules (the files ending in' \
  '   .svp), usually a folder named "Plugins" or "Visualisations" inside the' \
  '   player'"'"'s installation folder.' \
  '3. Start the player and choose "morvane..." from its list of' \
  '   visualisations.' \
  '' \
  'The module is a single file. It needs no other DLL than the ones every' \
  'Windows installation has (KERNEL32.dll and msvcrt.dll), creates no files,' \
  'starts no threads and opens no windows: it draws into the player'"'"'s' \
  'window only. To uninstall, close the player and delete Morvane.svp.' \
  '' \
  'Settings' \
  '--------' \
  'The module reads its settings from the player'"'"'s own settings (INI) file,' \
  'section [Morvane], whenever the player asks it to open its settings; it' \
  'never writes them. Add the section to that file by hand to change them;' \
  'morvane-sample.ini lists every key with its default, commented out.' \
  '' \
  '  BallColour   colour of the ball'"'"'s lattice     default 2152747088 (80505050 hex)' \
  '  LeftColour   colour of the left curve        default 2147533055 (8000C0FF hex)' \
  '  RightColour  colour of the right curve       default 2164244480 (80FFC000 hex)' \
  '  DrawRatio    drawing scale, 100000 = 1.0     default 450' \
  '  StrechBall   0 = fixed size, other = swell   default 1' \
  '' \
  'Colours are 32-bit pixel values written into the frame unchanged (their' \
  'layout is the player'"'"'s). Values are decimal whole numbers; a missing key' \
  'takes its default.' \
  > "$staging/INSTALL.txt"

(cd "$staging" && sha256sum Morvane.svp morvane-sample.ini INSTALL.txt > SHA256SUMS)

rm -rf out/release
mv "$staging" out/release
trap - EXIT
echo "release: out/release/"
ls -l out/release
