#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: end_wine_prefix.sh PREFIX WINESERVER
# After the Windows tests: fails when a program of theirs (a test, a child
# it started, a helper one of those started) still runs in the prefix, then
# ends everything there. Wine's own programs (C:\windows\...) stay until
# the server ends, and are not counted.
set -uo pipefail
prefix=$1
wineserver=$2
leftovers() {
  for proc in /proc/[0-9]*; do
    tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" || continue
    command=$(tr '\0' ' ' <"$proc/cmdline" 2>/dev/null)
    case "$command" in
      ''|[Cc]:\\windows\\*|*/wineserver*|*wine64-preloader\ [Cc]:\\windows\\*) ;;
      *) echo "  ${proc#/proc/}: $command" ;;
    esac
  done
}
# A test's tree ends with the test, killed: gone within moments, while a
# helper left running would still be there.
left=""
for _ in $(seq 10); do
  left=$(leftovers)
  [ -z "$left" ] && break
  sleep 0.2
done
WINEPREFIX=$prefix timeout 60 "$wineserver" -k 2>/dev/null
if [ -n "$left" ]; then
  echo "still running in $prefix after the tests (now ended):"
  echo "$left"
  exit 1
fi
echo "nothing of the tests still runs in $prefix"
