#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up, builds and runs every test: the plain build, the build under
# AddressSanitizer and UndefinedBehaviorSanitizer, the logging tests under
# ThreadSanitizer, the Windows build of the engine-free libraries with its
# tests under Wine, and the Debian package: built, validated, installed, run
# and removed again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test
jobs=$(nproc)
# Tests need an X server; each build's tests get a fresh virtual one whose
# root is white, so that only the engine can paint a window black. The tests
# of Wayland sessions and of display servers that go away start their own
# (headless weston, with or without Xwayland; a private Xvfb).
xserver=(xvfb-run -a -s "-screen 0 1920x1080x24 -wr")

echo "== Windows build (MinGW-w64), tests under Wine"
# No display: Wine runs console programs without one.
cmake -S . -B build-win64 -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build-win64 -j "$jobs"
ctest --test-dir build-win64 --output-on-failure

echo "== Plain build"
cmake -S . -B build -G Ninja -DLUMARO_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
"${xserver[@]}" ctest --test-dir build --output-on-failure

echo "== Debian package"
bash scripts/package.sh

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -G Ninja -DLUMARO_TESTS=ON -DCMAKE_BUILD_TYPE=Debug \
  -DLUMARO_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
  "${xserver[@]}" ctest --test-dir build-asan --output-on-failure

echo "== ThreadSanitizer build (logging)"
cmake -S . -B build-tsan -G Ninja -DLUMARO_TESTS=ON -DLUMARO_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target log_handler_test run_log_test log_concurrency_test
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure \
  -R '^(log_handler|run_log|log_concurrency)$'
