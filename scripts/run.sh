#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/run.sh [lumaro's options]
# Sets up, builds and opens lumaro. With a display ($DISPLAY or
# $WAYLAND_DISPLAY) its window opens there and closing it ends the run.
# Without one it runs inside a virtual X server (Xvfb), saves a picture of the
# window to lumaro-screenshot.png and closes it in order.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh run
# The test command builds its tests in the same folder: a folder configured
# already keeps its settings, and only the program is built here.
if [ ! -f build/CMakeCache.txt ]; then
  echo "== Configuring a build in build/"
  cmake -S . -B build -G Ninja -DLUMARO_TESTS=OFF >/dev/null
fi
echo "== Building lumaro (a first build takes about a minute)"
cmake --build build --target lumaro
program=build/app/lumaro

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

echo "No display: running lumaro inside a virtual X server (Xvfb)."
# A white root shows where the engine paints the window black.
xvfb-run -a -s "-screen 0 1280x800x24 -wr" \
  bash scripts/screenshot.sh lumaro-screenshot.png "$program" "$@"
