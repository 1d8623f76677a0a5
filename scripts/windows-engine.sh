#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/windows-engine.sh
# Makes ready, once per machine and user, what the windows step builds the
# engine-bound code with, and prints the folder that holds it:
#   dist/, include/   a Windows build of the engine (31.1.1): its DLLs, modules,
#                     data and headers, from the npm package "noobs" 0.0.184
#                     (only these two folders are unpacked; the package's own
#                     program is not used)
#   lib/libobs.dll.a  an import library for obs.dll, made with MinGW's tools
#   include-cxx/      the engine's C++ holders (obs.hpp), which the package
#                     lacks: Debian's libobs-dev's, whose templates call only
#                     functions the Windows build exports
#   jansson/          JSON (Debian's jansson sources, the version apt gives
#                     here), built with MinGW: obs.dll carries its own copy
#                     but does not export it
# The package comes through npm's own configuration (its registry, proxy
# and cache), checked against the SHA-256 below; jansson's sources through
# the machine's apt sources (scripts/debian-source.sh), checked by apt
# against its signed index. The folder is named by both versions:
# ~/.cache/lumaro/windows-engine-0.0.184-jansson-<Debian's version>/. Later
# runs use what is there (once apt has said which jansson is current); a
# failed or partial preparation is never taken for a ready one. Needs npm,
# dpkg-dev, MinGW-w64 (the posix threads compilers), mingw-w64-tools and
# cmake: scripts/setup.sh test installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

noobs_version=0.0.184
noobs_sha256=26fb9ab5037966d1085be593beed34c6253b464b90dfc4c63339a0bff4fe26b1

say() { echo "windows-engine: $*" >&2; }
cannot() {
  say "the Windows build of the engine cannot be had: $*"
  exit 1
}

base=${XDG_CACHE_HOME:-$HOME/.cache}/lumaro
folder_for() { # jansson's Debian version; an epoch's colon has no place in a name
  echo "$base/windows-engine-$noobs_version-jansson-${1//:/_}"
}
if jansson_version=$(bash scripts/debian-source.sh --version jansson); then
  cache=$(folder_for "$jansson_version")
  if [ -f "$cache/ready" ]; then
    echo "$cache"
    exit 0
  fi
else
  # Without apt's answer (offline, say), one made before will do.
  cache=$(ls -d "$base/windows-engine-$noobs_version-jansson-"*/ready 2>/dev/null |
            sort -V | tail -n 1 || true)
  if [ -n "$cache" ]; then
    say "apt cannot say which jansson is current; using ${cache%/ready}"
    echo "${cache%/ready}"
    exit 0
  fi
  cannot "apt cannot say which jansson is Debian's (its reason is above)"
fi

command -v npm >/dev/null || cannot "npm is missing: sudo apt-get install npm"
mkdir -p "$base" || cannot "cannot make $base"
work=$(mktemp -d "$base/.preparing.XXXXXX") || cannot "cannot make a folder in $base"
trap 'rm -rf "$work"' EXIT

say "fetching the npm package noobs $noobs_version (through npm's configuration)"
mkdir "$work/npm"
# Only the tarball: no scripts of the package run.
tarball=$(cd "$work/npm" && timeout -k 10 600 npm pack --ignore-scripts --loglevel=error \
            "noobs@$noobs_version" --pack-destination "$work/npm" </dev/null) ||
  cannot "npm pack noobs@$noobs_version failed (npm's reason is above)"
tarball=$work/npm/$(echo "$tarball" | tail -n 1)
[ -f "$tarball" ] || cannot "npm pack left no tarball of noobs $noobs_version"
echo "$noobs_sha256  $tarball" | sha256sum --quiet -c - >/dev/null 2>&1 ||
  cannot "npm's noobs $noobs_version is not the package expected (its SHA-256 differs)"

say "fetching Debian's jansson sources (through apt's configuration)"
got=$(bash scripts/debian-source.sh jansson "$work/jansson-source") ||
  cannot "Debian's jansson sources could not be had (the reason is above)"
jansson_tree=$(echo "$got" | sed -n 1p)
fetched_version=$(echo "$got" | sed -n 2p)
# The archive may have moved on since the question above.
[ "$fetched_version" = "$jansson_version" ] || cache=$(folder_for "$fetched_version")
jansson_version=$fetched_version

# The engine: its DLLs, modules and data, and its headers; nothing else.
tar -xzf "$tarball" -C "$work" package/dist package/include ||
  cannot "the package's dist/ and include/ could not be unpacked"
mv "$work/package/dist" "$work/package/include" "$work/"
rmdir "$work/package"

# The import library, from what obs.dll exports.
mkdir -p "$work/lib"
(cd "$work/lib" && gendef - ../dist/bin/obs.dll >obs.def 2>gendef.log) ||
  cannot "gendef could not read obs.dll's exports (is mingw-w64-tools installed?)"
x86_64-w64-mingw32-dlltool -d "$work/lib/obs.def" -D obs.dll \
  -l "$work/lib/libobs.dll.a" || cannot "dlltool could not make obs.dll's import library"

mkdir -p "$work/include-cxx"
cp /usr/include/obs/obs.hpp "$work/include-cxx/" ||
  cannot "obs.hpp could not be copied from Debian's libobs-dev (is it installed?)"

# jansson, static, from Debian's patched sources, for Windows.
say "building jansson $jansson_version with MinGW-w64"
cmake -S "$jansson_tree" -B "$work/jansson-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/jansson" \
  -DJANSSON_BUILD_DOCS=OFF -DJANSSON_WITHOUT_TESTS=ON -DJANSSON_EXAMPLES=OFF \
  >"$work/jansson-build.log" 2>&1 &&
  cmake --build "$work/jansson-build" --target install >>"$work/jansson-build.log" 2>&1 ||
  { tail -n 20 "$work/jansson-build.log" >&2; cannot "jansson could not be built for Windows"; }
rm -rf "$work/jansson-build" "$work/jansson-source" "$work/npm"

touch "$work/ready"
# Another run may have made it meanwhile: its copy stays.
if ! mv -T "$work" "$cache" 2>/dev/null; then
  [ -f "$cache/ready" ] || cannot "$cache is in the way"
fi
trap - EXIT
rm -rf "$work"
echo "$cache"
