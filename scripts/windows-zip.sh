#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/windows-zip.sh [--no-setup]
# Builds lumaro.exe for Windows (64-bit) and its tests, and zips the folder a Windows user
# unpacks and runs: lumaro.exe, the engine's DLLs, modules and data beside
# it, the licences and a readme. Prints the zip's path:
#   build-win64/lumaro-<version>-windows-x64.zip
# The Windows engine and Qt are made ready first, once per machine
# (scripts/windows-engine.sh, scripts/windows-qt.sh: the Qt's first build
# takes 10 to 20 minutes on 2 quiet cores).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --no-setup ]; then
  shift
else
  bash scripts/setup.sh test
fi
engine=$(bash scripts/windows-engine.sh)
qt=$(bash scripts/windows-qt.sh)
build=build-win64
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_CXX_FLAGS=-Werror \
  -DLUMARO_WINDOWS_ENGINE="$engine" -DLUMARO_WINDOWS_QT="$qt" >/dev/null
# Everything, the Windows tests too: the README's next command runs them.
cmake --build "$build" >&2
folder=$(sed -n 's/^LUMARO_WINDOWS_FOLDER:INTERNAL=//p' "$build/CMakeCache.txt")
# Each build of lumaro.exe makes the folder and its zip.
[ -f "$folder.zip" ] || { echo "windows-zip: the build made no $folder.zip" >&2; exit 1; }
echo "${folder#"$PWD/"}.zip"
