#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and fuzzing need.
# Usage: scripts/install-deps.sh [build] [test] [bench] [fuzz] [tools] [package]
# Quick when everything is present: apt is only touched for missing packages.
set -euo pipefail

# Groups: `scripts/install-deps.sh build test` installs what `make test` needs, no
# more; with no group, every group. The compiler for fuzzing alone is ~300 MB.
declare -A groups
groups[build]="build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6opengl6-dev
  libcrypto++-dev zlib1g-dev libcurl4-openssl-dev libsodium-dev
  libx11-dev libxtst-dev libxfixes-dev libxcb1-dev libgl-dev libgtest-dev libgmock-dev
  qt6-wayland qt6-wayland-dev libwayland-dev libxkbcommon-dev libwayland-bin scdoc"
groups[test]="xvfb xauth xdotool xclip x11-utils openbox trayer sway weston wl-clipboard rclone apache2
  dbus at-spi2-core python3-gi gir1.2-atspi-2.0 desktop-file-utils appstream"
groups[bench]="libbenchmark-dev python3 python3-tk zip unzip ripgrep"
groups[fuzz]="clang libclang-rt-14-dev"
groups[tools]="python3 libcrypto++-utils strace procps"
# lintian alone is some 130 packages (about 100 s to install on a busy 2-core
# machine): make package installs it, make test checks the package with it only
# where it is installed.
groups[package]="lintian"

wanted=("$@")
if [ ${#wanted[@]} -eq 0 ]; then
  wanted=(build test bench fuzz tools package)
fi
packages=()
for g in "${wanted[@]}"; do
  if [ -z "${groups[$g]+x}" ]; then
    echo "install-deps.sh: unknown group '$g' (build, test, bench, fuzz, tools, package)" >&2
    exit 2
  fi
  # shellcheck disable=SC2206 # the lists are words
  packages+=(${groups[$g]})
done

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
