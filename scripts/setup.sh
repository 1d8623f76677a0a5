#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/setup.sh [run|package|test]
# Installs from Debian's packages what building and running lumaro need
# ("run"); that and what building and checking its Debian package need
# ("package"); or all of that and what the tests, benchmarks and fuzzing need
# ("test", also the default). Installs nothing when all of it is there.
set -euo pipefail
purpose=${1:-test}

# Build tools; the engine and its modules; JSON for reading the service
# profile; Qt (with SVG, for the icon) and Xlib; Qt's Wayland platform plugin
# (for running natively on Wayland), Qt's platform headers and libwayland's
# client library (for building against Qt's and Wayland's connections); a
# virtual X server and screenshots for running without a display; OpenGL on
# llvmpipe.
run_packages=(
  g++
  cmake
  ninja-build
  pkg-config
  libobs-dev
  obs-plugins
  libjansson-dev
  qtbase5-dev
  libqt5svg5-dev
  libx11-dev
  qtwayland5
  qtbase5-private-dev
  libwayland-dev
  xvfb
  xauth
  x11-utils
  imagemagick
  libgl1-mesa-dri
  libegl-mesa0
)

# The Debian package's build, its validators and lintian; GoogleTest for the
# checks of the installed program.
package_packages=(
  build-essential
  debhelper
  dpkg-dev
  pkgconf
  lintian
  desktop-file-utils
  appstream
  man-db
  googletest
  libgtest-dev
)

# Tests and benchmarks (a Wayland compositor with Xwayland for the Wayland
# sessions); the Windows cross compiler (posix threads) and Wine to run its
# tests; clang for fuzzing; spdlog as a benchmark reference only.
test_packages=(
  weston
  xwayland
  libbenchmark-dev
  g++-mingw-w64-x86-64-posix
  wine64
  clang
  libclang-rt-14-dev
  libspdlog-dev
  locales
  python3
)

case "$purpose" in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|package|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# --no-install-recommends keeps the engine's modules from pulling in a studio.
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
