#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need; only what is missing.
set -euo pipefail
script=deps
source "$(dirname "$0")/checks.sh"
for p in "$@"; do
  [[ $p =~ ^[a-z0-9][a-z0-9+.-]+$ ]] || refuse "a package is named in lower-case letters, digits and + - ., not '$p'"
done
PKGS=(g++ cmake pkg-config freeglut3-dev libglew-dev libglu1-mesa-dev libimgui-dev libstb-dev
      libgtest-dev libbenchmark-dev libembree-dev xvfb xauth x11-utils xdotool imagemagick libgl1-mesa-dri
      libegl-dev libegl-mesa0 libopengl-dev
      "$@")  # a script may ask for more, e.g. the docs pictures' font
missing=()
for p in "${PKGS[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
