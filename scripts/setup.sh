#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not installed yet.
#
#   scripts/setup.sh                       every list: what scripts/test.sh needs
#   scripts/setup.sh build audio host ...  only the lists named
#
# The lists live in scripts/packages/NAME.txt, one package per line; '#'
# starts a comment:
#
#   build      compilers and build system     audio     the host's audio libraries
#   host       the host's other libraries     player    SDL2 for the live player
#   tests      Clang, GoogleTest, lint, Xvfb   bench     Google Benchmark
#   fuzz       libFuzzer's runtimes           windows   MinGW-w64 and Wine
#   packaging  manual, .deb, lintian, zip  web       Node.js, npm, Chromium
#   gstreamer  the GStreamer plugin's libraries, and its tests' tools and elements
#   fresh      debootstrap, for the fresh Debian machines of scripts/fresh-debian.sh
#
# A line "PACKAGE when-missing COMMAND" installs PACKAGE only when COMMAND
# is not on the PATH (Node.js and npm may come from elsewhere than Debian).
#
# Packages for the i386 architecture (name:i386) make the script enable that
# architecture first. Safe to run again: it does nothing when everything is
# present.
set -euo pipefail
cd "$(dirname "$0")/.."

lists=()
if [ $# -eq 0 ]; then
  lists=(scripts/packages/*.txt)
else
  for name in "$@"; do
    if [ ! -f "scripts/packages/$name.txt" ]; then
      available=$(cd scripts/packages && ls -- *.txt | sed 's/\.txt$//' | paste -sd ' ')
      echo "setup: no package list '$name' (lists: $available)" >&2
      exit 2
    fi
    lists+=("scripts/packages/$name.txt")
  done
fi
wanted=()
while read -r package condition command; do
  if [ "$condition" = when-missing ] && command -v "$command" >/dev/null 2>&1; then
    continue
  fi
  wanted+=("$package")
done < <(sed -e 's/#.*//' "${lists[@]}" | grep -v '^[[:space:]]*$' | sort -u)

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: run this script as root, or install them with apt-get" >&2
  exit 1
fi

if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another apt-get (an unattended upgrade, a second set-up) may hold the
# package lock for a while: wait for it rather than fail.
apt_wait=(-o DPkg::Lock::Timeout=600)
apt-get "${apt_wait[@]}" update -q
apt-get "${apt_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
