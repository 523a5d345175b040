#!/usr/bin/env bash
# usage: setup.sh [--stamp FILE]
#
# Installs the system packages orvoengine needs to build, test and run, with
# apt-get (through sudo when not run as root). Idempotent: packages already
# installed are skipped, and the package index is refreshed only when
# something is missing.
#
# Options:
#   --stamp FILE  check cheaply: do nothing when FILE shows that this package
#                 list was set up and no package was installed or removed
#                 since (FILE holds the list's hash and is newer than dpkg's
#                 status file); otherwise set up as without it and write FILE
#                 (tools/build.sh keeps one in its build folder)
#   -h, --help    print this text and exit
set -euo pipefail
name=$(basename "$0")
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }

stamp=""
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help)
      usage
      exit 0
      ;;
    --stamp)
      [ $# -ge 2 ] || { echo "$name: --stamp needs a file" >&2; sed -n '2s/^# //p' "$0" >&2; exit 2; }
      stamp=$2
      shift
      ;;
    --stamp=*) stamp=${1#--stamp=} ;;
    *)
      echo "$name: unknown option $1" >&2
      sed -n '2s/^# //p' "$0" >&2
      exit 2
      ;;
  esac
  shift
done

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libglew-dev libglm-dev pybind11-dev
  libimgui-dev libfreetype-dev
  libpng-dev libjpeg62-turbo-dev libwebp-dev libtiff-dev libgif-dev
  libgtest-dev googletest
  clang libclang-rt-dev clang-format clang-tidy
  xvfb xauth xdotool x11-apps x11-utils
  libgl1-mesa-dri libgl1-mesa-dev mesa-utils
  fonts-dejavu-core
  python3.11-minimal
)

dpkg_status=/var/lib/dpkg/status
list_hash=$(printf '%s\n' "${packages[@]}" | sha256sum | cut -d ' ' -f 1)
if [ -n "$stamp" ] && [ -f "$stamp" ] && [ "$stamp" -nt "$dpkg_status" ] &&
  [ "$(cat "$stamp")" = "$list_hash" ]; then
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all system packages present"
else
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ -n "$stamp" ]; then
  mkdir -p "$(dirname "$stamp")"
  echo "$list_hash" >"$stamp"
fi
