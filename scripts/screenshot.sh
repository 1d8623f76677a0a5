#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: screenshot.sh OUTPUT.png PROGRAM [ARGS...]
# Runs PROGRAM on $DISPLAY, waits for its 800 x 600 window, saves a picture
# of that window alone, then ends the program with SIGTERM (an orderly close)
# and reports its exit code.
set -uo pipefail
output=$1
shift

"$@" &
pid=$!
window=""
for _ in $(seq 1 300); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/ 800x600\+/ { print $1; exit }')
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
status=1
if [ -n "$window" ]; then
  sleep 1 # let the engine draw a few frames
  import -window "$window" "$output"
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  echo "Screenshot of the window saved to $output; the program exited with code $status."
else
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  echo "The program showed no 800 x 600 window." >&2
fi
exit "$status"
