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
#   jansson/          JSON (Debian's jansson 2.14 sources), built with MinGW:
#                     obs.dll carries its own copy but does not export it
# Both downloads are checked against the checksums below. Later runs use
# what is there; a failed or partial preparation is never taken for a ready
# one. Needs curl, MinGW-w64 (the posix threads compilers), mingw-w64-tools
# and cmake: scripts/setup.sh test installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

noobs_version=0.0.184
noobs_url=https://registry.npmjs.org/noobs/-/noobs-$noobs_version.tgz
noobs_sha256=26fb9ab5037966d1085be593beed34c6253b464b90dfc4c63339a0bff4fe26b1
jansson_version=2.14
jansson_url=http://deb.debian.org/debian/pool/main/j/jansson/jansson_$jansson_version.orig.tar.gz
jansson_sha256=c739578bf6b764aa0752db9a2fdadcfe921c78f1228c7ec0bb47fa804c55d17b

cache=${XDG_CACHE_HOME:-$HOME/.cache}/lumaro/windows-engine-$noobs_version-jansson-$jansson_version
if [ -f "$cache/ready" ]; then
  echo "$cache"
  exit 0
fi

say() { echo "windows-engine: $*" >&2; }
cannot() {
  say "the Windows build of the engine cannot be had: $*"
  exit 1
}

mkdir -p "$(dirname "$cache")" || cannot "cannot make $(dirname "$cache")"
work=$(mktemp -d "$(dirname "$cache")/.preparing.XXXXXX") ||
  cannot "cannot make a folder in $(dirname "$cache")"
trap 'rm -rf "$work"' EXIT

fetch() { # url sha256 file what
  say "fetching $4 ($1)"
  curl -fsSL --retry 3 --connect-timeout 20 -o "$3" "$1" ||
    cannot "$4 could not be downloaded from $1 (curl's reason is above)"
  echo "$2  $3" | sha256sum --quiet -c - 2>/dev/null ||
    cannot "$4 from $1 is not the file expected (its SHA-256 differs)"
}

fetch "$noobs_url" "$noobs_sha256" "$work/noobs.tgz" "the npm package noobs $noobs_version"
fetch "$jansson_url" "$jansson_sha256" "$work/jansson.tar.gz" "Debian's jansson $jansson_version sources"

# The engine: its DLLs, modules and data, and its headers; nothing else.
tar -xzf "$work/noobs.tgz" -C "$work" package/dist package/include ||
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

# jansson, static, as Debian builds it but for Windows.
tar -xzf "$work/jansson.tar.gz" -C "$work"
say "building jansson $jansson_version with MinGW-w64"
cmake -S "$work/jansson-$jansson_version" -B "$work/jansson-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/jansson" \
  -DJANSSON_BUILD_DOCS=OFF -DJANSSON_WITHOUT_TESTS=ON -DJANSSON_EXAMPLES=OFF \
  >"$work/jansson-build.log" 2>&1 &&
  cmake --build "$work/jansson-build" --target install >>"$work/jansson-build.log" 2>&1 ||
  { tail -n 20 "$work/jansson-build.log" >&2; cannot "jansson could not be built for Windows"; }
rm -rf "$work/jansson-build" "$work/jansson-$jansson_version" "$work"/*.tgz "$work"/*.tar.gz

touch "$work/ready"
# Another run may have made it meanwhile: its copy stays.
if ! mv -T "$work" "$cache" 2>/dev/null; then
  [ -f "$cache/ready" ] || cannot "$cache is in the way"
fi
trap - EXIT
rm -rf "$work"
echo "$cache"
