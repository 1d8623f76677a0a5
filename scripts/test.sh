#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up, builds and runs every test, in this order, and says what each step
# cost:
#   windows   lumaro.exe, the whole program, cross-built for Windows
#             (MinGW-w64) with a Qt for Windows built from Debian's sources
#             and a Windows build of the engine, the folder and zip a
#             Windows user unpacks, and every Windows tier under Wine: the
#             engine-free libraries' unit tier, the engine-bound ones' with
#             the real engine, and the whole program's
#   plain     the program and every tier of tests (unit, in-process, e2e),
#             with the Qt of the engine's plugins
#   qt6       the same built with Qt 6 (on Debian 12, whose engine plugins
#             use Qt 5), but for the unit tier, which has no Qt
#   readme    the README's commands as a new user runs them, with no root
#             but sudo for apt-get, in a fresh copy: run.sh with and without
#             a display, from source, the Qt choice, the Debian package
#             (built, validated, installed, run, removed)
#   asan      every tier under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      the unit tier under ThreadSanitizer (it holds the logging code
#             that many threads enter at once)
#   debian13  Debian 13 made in a folder (mmdebstrap, with no root), and
#             there the plain and readme steps
# Steps can be named to run only those: scripts/test.sh plain tsan
# (--no-setup: what set-up installs is there already).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --no-setup ]; then
  shift
else
  bash scripts/setup.sh test
fi
jobs=$(nproc)
# Tests that need an X server get a fresh virtual one whose root is white, so
# that only the engine can paint a window black; it never resets between
# clients. Wayland sessions and display servers that go away are started by
# the tests themselves (headless weston, a private Xvfb).
xserver=(xvfb-run -a -s "-screen 0 1920x1080x24 -wr -noreset")
ctest_run=(ctest --output-on-failure -j "$jobs")

step_windows() {
  # lumaro.exe and everything below it, for Windows: the Windows engine and
  # a Qt for Windows made ready once per machine (the Qt built from Debian's
  # sources the first time), the program and the zip a user unpacks
  # (scripts/windows-zip.sh), then every Windows tier under Wine.
  bash scripts/windows-zip.sh --no-setup
  cmake --build build-win64 -j "$jobs"
  # The Windows tests share the user's profile and debug channel: one at a
  # time. Only the engine's OpenGL and lumaro.exe's window need the X
  # server; the rest runs without a display.
  "${xserver[@]}" ctest --test-dir build-win64 --output-on-failure
}

step_plain() {
  cmake -S . -B build -G Ninja -DLUMARO_TESTS=ON -DCMAKE_CXX_FLAGS=-Werror >/dev/null
  cmake --build build -j "$jobs"
  "${xserver[@]}" "${ctest_run[@]}" --test-dir build
}

step_qt6() {
  # The unit tier has no Qt: the plain step's build of it is this one's too.
  cmake -S . -B build-qt6 -G Ninja -DLUMARO_TESTS=ON -DLUMARO_QT_MAJOR=6 \
    -DLUMARO_UNIT_TESTS=OFF -DCMAKE_CXX_FLAGS=-Werror >/dev/null
  cmake --build build-qt6 -j "$jobs"
  "${xserver[@]}" "${ctest_run[@]}" --test-dir build-qt6
}

step_readme() {
  # The README's commands as a new user runs them, the package among them;
  # the plain step's build of the tests checks the installed package.
  local tests=""
  [ -f build/CMakeCache.txt ] && tests=$PWD/build
  LUMARO_TEST_BUILD="$tests" bash tests/readme/newcomer.sh
}

step_asan() {
  cmake -S . -B build-asan -G Ninja -DLUMARO_TESTS=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS=-O1 -DLUMARO_SANITIZE=address,undefined >/dev/null
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
    "${xserver[@]}" "${ctest_run[@]}" --test-dir build-asan
}

step_tsan() {
  # The engine-free build: no Qt, no engine, only what the unit tier tests.
  cmake -S . -B build-tsan -G Ninja -DLUMARO_PROGRAM=OFF -DLUMARO_SANITIZE=thread >/dev/null
  cmake --build build-tsan -j "$jobs"
  TSAN_OPTIONS=halt_on_error=1 "${ctest_run[@]}" --test-dir build-tsan
}

step_debian13() {
  # No root needed: the system is made and entered in user namespaces.
  bash scripts/debian13.sh plain readme
}

. /etc/os-release
if [ "${VERSION_CODENAME:-}" = bookworm ]; then
  all_steps=(windows plain qt6 readme asan tsan debian13)
else
  all_steps=(plain readme asan tsan)
fi
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=("${all_steps[@]}")
summary=""
total=0
failed=()
# Each step's output is also kept, so that the end can repeat a failed
# step's last lines where a reader of a long log looks first.
outputs=$(mktemp -d)
trap 'rm -rf "$outputs"' EXIT
for step in "${steps[@]}"; do
  if ! declare -F "step_$step" >/dev/null; then
    echo "unknown step '$step'; the steps are: ${all_steps[*]}" >&2
    exit 2
  fi
done
# A failed step does not stop the others: the end says which failed.
for step in "${steps[@]}"; do
  echo "== $step"
  started=$SECONDS
  outcome=passed
  # In a subshell of its own, where errexit still holds (it would not
  # under || or if).
  set +e
  ( set -e; "step_$step" ) 2>&1 | tee "$outputs/$step"
  status=${PIPESTATUS[0]}
  set -e
  [ "$status" -eq 0 ] || { outcome=FAILED; failed+=("$step"); }
  took=$((SECONDS - started))
  total=$((total + took))
  summary+=$(printf '%-10s %5d s  %s' "$step" "$took" "$outcome")$'\n'
done
if [ ${#failed[@]} -eq 0 ]; then
  echo "== Every step passed"
else
  for step in "${failed[@]}"; do
    echo "== The last lines of the failed step $step (all of it is above)"
    tail -n 40 "$outputs/$step"
  done
  echo "== Steps that failed: ${failed[*]} (their output is above, under == step)"
fi
printf '%s' "$summary"
printf '%-10s %5d s\n' total "$total"
[ ${#failed[@]} -eq 0 ]
