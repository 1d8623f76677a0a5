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
# Ends the program in order, as a close does; should it not end within its
# own deadlines, it is killed, and that is said.
end_program() {
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "The program did not end within 30 s of SIGTERM and was killed." >&2
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid"
}
window=""
for _ in $(seq 1 600); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/ 800x600\+/ { print $1; exit }')
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
status=1
if [ -n "$window" ]; then
  sleep 1 # let the engine draw a few frames
  import -window "$window" "$output"
  end_program
  status=$?
  echo "Screenshot of the window saved to $output; the program exited with code $status."
else
  end_program
  echo "The program showed no 800 x 600 window." >&2
fi
exit "$status"
