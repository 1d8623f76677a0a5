#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Takes the README's picture: lumaro itself under a virtual X server, with the
# test engine module putting a known colour (#3366cc) on the engine's output;
# the window is saved and its pixels are checked (the picture letterboxed in
# the 800 x 600 window, black bars above and below).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test
cmake -S . -B build -G Ninja -DLUMARO_TESTS=ON >/dev/null
cmake --build build --target lumaro lumaro-test-services

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p docs
# The engine finds the test module relative to the working directory.
(cd build/tests/engine-root/bin/64bit &&
  XDG_CONFIG_HOME="$config" LUMARO_TEST_OUTPUT_COLOUR=3366cc \
  xvfb-run -a -s "-screen 0 1000x700x24 -wr" \
  bash "$OLDPWD/scripts/screenshot.sh" "$OLDPWD/docs/lumaro-window.png" \
    "$OLDPWD/build/app/lumaro")

colour_at() {
  convert docs/lumaro-window.png -format "%[hex:p{$1}]" info:- | cut -c1-6
}
# 1920 x 1080 fitted into 800 x 600 is 800 x 450, 75 rows from the top.
for point in 400,300 2,80 797,519; do
  [ "$(colour_at $point)" = 3366CC ] ||
    { echo "The picture is not #3366CC at $point." >&2; exit 1; }
done
for point in 400,10 400,590 2,72 797,527; do
  [ "$(colour_at $point)" = 000000 ] ||
    { echo "The bars are not black at $point." >&2; exit 1; }
done
echo "docs/lumaro-window.png: lumaro's 800 x 600 window, the engine's output letterboxed."
