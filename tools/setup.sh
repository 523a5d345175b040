#!/usr/bin/env bash
# Installs the system packages orvoengine needs to build, test and run.
# Idempotent: packages already installed are skipped, and the package
# index is refreshed only when something is missing.
set -euo pipefail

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

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all system packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
