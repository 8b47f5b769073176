#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and fuzzing need.
# Quick when everything is present: apt is only touched for missing packages.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6opengl6-dev
  libcrypto++-dev libcrypto++-utils zlib1g-dev libcurl4-openssl-dev
  libx11-dev libxtst-dev libxfixes-dev libxcb1-dev libgl-dev
  xvfb xauth xdotool xclip x11-utils openbox trayer
  qt6-wayland qt6-wayland-dev libwayland-dev libxkbcommon-dev libwayland-bin
  sway wl-clipboard
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  php-cli python3 python3-tk zip unzip strace procps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
