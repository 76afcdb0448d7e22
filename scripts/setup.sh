#!/usr/bin/env bash
# Installs every Debian package the project needs that is not installed yet.
# The lists live in scripts/packages/*.txt, one package per line; '#' starts
# a comment. Packages for the i386 architecture (name:i386) make the script
# enable that architecture first. A line "PACKAGE when-missing COMMAND"
# installs PACKAGE only when COMMAND is not on the PATH (Node.js and npm may
# come from elsewhere than Debian). Safe to run again: it does nothing when
# everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."

wanted=()
while read -r package condition command; do
  if [ "$condition" = when-missing ] && command -v "$command" >/dev/null 2>&1; then
    continue
  fi
  wanted+=("$package")
done < <(sed -e 's/#.*//' scripts/packages/*.txt | grep -v '^[[:space:]]*$' | sort -u)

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
