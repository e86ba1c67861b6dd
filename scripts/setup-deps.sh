#!/usr/bin/env bash
# setup-deps.sh -- install every Debian package the build, the tests and the show need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl1 libegl-mesa0
  libvorbis-dev libogg-dev libturbojpeg0-dev libjpeg62-turbo-dev libstb-dev libpng-dev
  nlohmann-json3-dev libcli11-dev libassimp-dev assimp-testmodels libimgui-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libaubio-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  patchelf mmdebstrap
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
