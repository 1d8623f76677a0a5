#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/setup.sh [run|package|test|dev]
# Installs from Debian's packages what building and running lumaro need
# ("run"); that and what building and checking its Debian package need
# ("package"); that and what the test command needs ("test", also the
# default); or all of that and what the benchmarks and fuzzing need ("dev").
# Installs nothing when all of it is there.
# Knows Debian 12 and Debian 13. lumaro builds with the Qt major that the
# engine's own plugins link (Qt 5 on Debian 12, Qt 6 on Debian 13); "test"
# on Debian 12 also installs Qt 6, for the suite's Qt 6 build there.
set -euo pipefail
purpose=${1:-test}

. /etc/os-release
release=${VERSION_CODENAME:-}
case "$release" in
  bookworm) qt_major=5 ;;
  trixie) qt_major=6 ;;
  *) echo "lumaro's set-up knows Debian 12 (bookworm) and 13 (trixie)," \
          "not '${PRETTY_NAME:-this system}'." >&2; exit 1 ;;
esac

# Qt's libraries with SVG (for the icon), its platform headers (the X and
# Wayland connections it shares) and its Wayland platform plugin, per major.
qt5_packages=(qtbase5-dev libqt5svg5-dev qtbase5-private-dev qtwayland5)
qt6_packages=(qt6-base-dev qt6-svg-dev qt6-base-private-dev qt6-wayland)
if [ "$qt_major" = 5 ]; then
  qt_packages=("${qt5_packages[@]}")
else
  qt_packages=("${qt6_packages[@]}")
fi

# Build tools; the engine and its modules; JSON for reading the service
# profile; Qt; Xlib (with its xcb bridge) and libwayland's client library
# (for the connections Qt shares); a virtual X server and screenshots for
# running without a display; less, for reading the logs as the README shows;
# OpenGL on llvmpipe.
run_packages=(
  g++
  cmake
  ninja-build
  pkgconf
  libobs-dev
  obs-plugins
  libjansson-dev
  libglib2.0-dev
  "${qt_packages[@]}"
  libx11-dev
  libx11-xcb-dev
  libwayland-dev
  xvfb
  xauth
  x11-utils
  imagemagick
  less
  libgl1-mesa-dri
  libegl-mesa0
)

# The Debian package's build, its validators and lintian; GoogleTest for the
# checks of the installed program; sudo, through which a normal user's
# package.sh runs apt-get.
package_packages=(
  sudo
  build-essential
  debhelper
  dpkg-dev
  lintian
  desktop-file-utils
  appstream
  man-db
  googletest
  libgtest-dev
)

# Tests: a Wayland compositor with Xwayland for the Wayland sessions; an X
# window manager (openbox) and wmctrl to close windows through it; Debian 13
# in a folder for its lane (mmdebstrap, with uidmap for a normal user's user
# namespace); the Windows cross compiler (posix threads), its tools (an
# import library for the Windows engine), rsvg-convert (lumaro.exe's icon
# from its SVG), npm to fetch that engine (unless an npm is there already:
# NodeSource's nodejs carries its own, and Debian's npm would conflict with
# it), and Wine to run its tests (dpkg-dev, above, unpacks the Debian sources
# built for Windows); stress-ng to load the machine; fiu-run to make system
# calls fail.
# Also what a few tests use: mount and mkfs for a file system of their own,
# ip for a network namespace; useradd for a user of the tests' own.
test_packages=(
  weston
  xwayland
  openbox
  wmctrl
  locales
  python3
  stress-ng
  fiu-utils
  mount
  e2fsprogs
  iproute2
  passwd
)
if [ "$release" = bookworm ]; then
  test_packages+=(
    g++-mingw-w64-x86-64-posix
    mingw-w64-tools
    librsvg2-bin
    ca-certificates
    wine64
    mmdebstrap
    uidmap
    "${qt6_packages[@]}"
  )
  command -v npm >/dev/null || test_packages+=(npm)
fi

# Benchmarks and fuzzing, which the test command does not run: Google
# Benchmark, spdlog as a benchmark reference only, clang with libFuzzer.
dev_packages=(libbenchmark-dev libspdlog-dev clang)
if [ "$release" = bookworm ]; then
  dev_packages+=(libclang-rt-14-dev)
else
  dev_packages+=(libclang-rt-19-dev)
fi

case "$purpose" in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  dev) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}"
                 "${dev_packages[@]}") ;;
  *) echo "usage: $0 [run|package|test|dev]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# dpkg, and so debconf in the packages' scripts, runs with
# DEBIAN_FRONTEND=noninteractive: apt-get starts it through env, as sudo
# resets the environment and a rule that allows apt-get alone may not let
# it be set. No preconfiguring either, which would run without it. Nothing
# asks, nothing complains, on a terminal or not.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/apt.conf" <<'CONF'
#clear DPkg::Pre-Install-Pkgs;
Dir::Bin::dpkg "/usr/bin/env";
#clear DPkg::Options;
DPkg::Options { "DEBIAN_FRONTEND=noninteractive"; "/usr/bin/dpkg"; };
CONF
chmod 0644 "$work/apt.conf"
apt_get=("${sudo[@]}" apt-get -c "$work/apt.conf" -q)

echo "Installing from Debian's packages: ${missing[*]}"
echo "(and what they need: on a fresh machine some minutes)"
# apt-get's words are kept aside; what it is doing, and how far it has got,
# is shown every tenth of the way.
progress() {
  awk '
    function step(what, done, name) {
      if (!total) return
      tenth = int(done * 10 / total)
      if (tenth > shown[what] || done == total) {
        shown[what] = tenth
        printf "  %s %d of %d packages (%s)\n", what, done, total, name
        fflush()
      }
    }
    / upgraded, .* newly installed, / { total = $1 + $3; got = 0 }
    /^Need to get / { print "  " $0; fflush() }
    /^Get:[0-9]+ / { got++; step("downloaded", got, $5) }
    /^Setting up / { set++; step("set up", set, $3) }'
}
status=0
{ "${apt_get[@]}" update && "${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"; } \
  </dev/null 2>&1 | tee "$work/apt.log" | progress || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 30 "$work/apt.log" >&2
  echo "apt-get failed (exit code $status); its last lines are above." >&2
  exit "$status"
fi
echo "Installed."
