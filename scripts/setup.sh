#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake pkg-config clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev rapidjson-dev nlohmann-json3-dev libmuparser-dev
  # graphics: OpenGL / EGL over Mesa (llvmpipe), HLSL -> SPIR-V -> GLSL
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  glslang-dev spirv-tools libspirv-cross-c-shared-dev
  # window, input, sound, dialog, display modes (XRandR)
  libsdl2-dev libgtk-3-dev libx11-dev libxrandr-dev
  # data: zlib, PNG, Ogg Vorbis, FFT, fonts
  zlib1g-dev libpng-dev libvorbis-dev libfftw3-dev libstb-dev fonts-open-sans fonts-jura fonts-play
  # headless runs, capture
  xvfb xauth xdotool ffmpeg
  # capture on many machines (scripts/farm-capture.sh) and its test's loopback ssh hosts
  parallel openssh-client openssh-server
  # full-screen tests: an X server that really switches display modes, and xrandr to read it
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # content checks (tests/content/*.py)
  python3
  # release packaging (scripts/release.sh: strip, dpkg-shlibdeps, dpkg-deb; its tests: objdump)
  binutils dpkg-dev
  # the browser build (scripts/web.sh): emscripten (dpkg-dev above unpacks the Debian source
  # packages of its library cache) and Chromium for its tests
  emscripten chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${#missing[@]} Debian package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
