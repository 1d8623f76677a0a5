#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/windows-qt.sh
# Makes ready, once per machine and user, a static Qt 5.15 for Windows
# (MinGW-w64, posix threads) built from Debian's own qtbase sources, and
# prints its folder:
#   ~/.cache/lumaro/windows-qt-<Debian's version of qtbase-opensource-src>/
# It holds QtCore, QtGui, QtWidgets, the Windows platform plugin (qwindows),
# qtmain, the libraries they link (pcre2, harfbuzz, libpng), their headers,
# CMake and qmake files, and the host tools a build against them runs
# (qmake, moc, rcc, uic). Widgets draw in Qt's own Windows style: the
# Windows Vista style plugin needs the item views, which are left out. A
# cross build with CMake finds it once the folder is one of the toolchain's
# CMAKE_FIND_ROOT_PATH, and links Qt5::QWindowsIntegrationPlugin, whose
# static import Qt's CMake files add to the program.
#
# Only what lumaro uses is built: no OpenGL in Qt (the engine draws into
# its window with its own), no FreeType (Windows has its own font engines),
# no network, SQL, XML, D-Bus, test, concurrent or print modules, and
# QtWidgets without the widgets and dialogs lumaro never shows (item views,
# text editors, file, colour and font dialogs, main windows, the Fusion
# and style-sheet styles, ...). The sources come through the machine's apt
# configuration (scripts/debian-source.sh), checked by apt against its
# signed index; Debian's patches are applied. The build runs in a folder of
# its own beside the result and is moved into place in one step with
# a "ready" mark: runs at once leave one complete result, and a failed or
# partial build is never taken for a ready one. A line every minute says how
# far it has got; a failure says so in one line (the build log's end above
# it) and ends with 1.
#
# Cost on a quiet 2-core Debian 12 machine, qtbase-opensource-src
# 5.15.8+dfsg-11+deb12u3 (the figures of each build are kept in the folder's
# lumaro-build.txt): fetch 6 s (48 MB, and apt's index check before it,
# 2 s), configure 100 s, build 562 s (908 objects: some 760 for Windows, the
# rest the host tools), install 10 s: 11 1/2 minutes in all; installed 70 MB.
# A slower machine of the same size took 21 minutes (configure 134 s, build
# 1,126 s).
# Not niced: beside other work of normal priority a niced build gets next to
# no processor time, and the test command must finish on a busy machine too.
#
# Needs MinGW-w64 (the posix threads compilers), g++, make, perl, apt and
# dpkg-dev: scripts/setup.sh test installs them.
set -euo pipefail
cd "$(dirname "$0")/.."

package=qtbase-opensource-src

say() { echo "windows-qt: $*" >&2; }
cannot() {
  say "Qt for Windows cannot be had: $*"
  exit 1
}

base=${XDG_CACHE_HOME:-$HOME/.cache}/lumaro
folder_for() { # Debian's version; an epoch's colon has no place in a name
  echo "$base/windows-qt-${1//:/_}"
}
if version=$(bash scripts/debian-source.sh --version "$package"); then
  cache=$(folder_for "$version")
  if [ -f "$cache/ready" ]; then
    echo "$cache"
    exit 0
  fi
else
  # Without apt's answer (offline, say), one built before will do.
  cache=$(ls -d "$base/windows-qt-"*/ready 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -n "$cache" ]; then
    say "apt cannot say which $package is current; using ${cache%/ready}"
    echo "${cache%/ready}"
    exit 0
  fi
  cannot "apt cannot say which $package is Debian's (its reason is above)"
fi
case "$cache" in
  *[[:space:]]*) cannot "Qt's build cannot have a space in its folder: $cache" ;;
esac

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix \
            x86_64-w64-mingw32-windres x86_64-w64-mingw32-ar g++ make perl; do
  command -v "$tool" >/dev/null ||
    cannot "$tool is missing (scripts/setup.sh test installs it)"
done

mkdir -p "$base" || cannot "cannot make $base"
work=$(mktemp -d "$base/.windows-qt.XXXXXX") || cannot "cannot make a folder in $base"
reporter=
finish() {
  if [ -n "$reporter" ]; then
    kill "$reporter" 2>/dev/null || true
    wait "$reporter" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

# Qt's win32-g++ spec calls the unsuffixed compilers, which Debian's
# alternatives may point at the win32 thread model at any time (installing
# g++-mingw-w64-x86-64 does): the posix ones are put first on PATH.
mkdir "$work/posix"
for tool in /usr/bin/x86_64-w64-mingw32-*-posix; do
  name=${tool##*/}
  ln -s "$tool" "$work/posix/${name%-posix}"
done
export PATH=$work/posix:$PATH

phase_started=$SECONDS
phase_times=()
phase_done() { # name
  phase_times+=("$1 $((SECONDS - phase_started)) s")
  say "$1 took $((SECONDS - phase_started)) s"
  phase_started=$SECONDS
}

say "fetching Debian's $package sources (through apt's configuration)"
got=$(bash scripts/debian-source.sh "$package" "$work/source") ||
  cannot "Debian's $package sources could not be had (the reason is above)"
source_tree=$(echo "$got" | sed -n 1p)
fetched_version=$(echo "$got" | sed -n 2p)
# The archive may have moved on since the question above.
[ "$fetched_version" = "$version" ] || cache=$(folder_for "$fetched_version")
version=$fetched_version
phase_done fetch

# The configuration: Qt's default but for what lumaro does not use, and
# optimised for size (a smaller program, and quicker to compile). The
# bundled libraries are Debian's +dfsg tarball's; it lacks wintab, hence no
# tablet events.
features_off=(
  # modules and what only they need
  network sql xml testlib concurrent
  # core
  statemachine sharedmemory systemsemaphore big_codecs
  jalalicalendar hijricalendar
  # gui
  vulkan tabletevent pdf textodfwriter textmarkdownwriter movie
  systemtrayicon sessionmanager picture cssparser imageformat_ppm
  imageformat_xbm
  # widgets: lumaro shows one view and, on a failure, a message box
  style-fusion style-stylesheet effects graphicseffect scroller whatsthis
  colordialog filedialog fontdialog inputdialog errormessage wizard
  progressdialog calendarwidget datetimeedit mdiarea dockwidget toolbox
  lcdnumber dial splashscreen undocommand mainwindow statusbar tabwidget
  tabbar splitter formlayout spinbox commandlinkbutton keysequenceedit
  itemviews combobox completer filesystemmodel textedit textbrowser
  syntaxhighlighter
)
configure_options=(
  -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32-
  -prefix "$cache" -release -optimize-size -static -opensource -confirm-license
  -nomake examples -nomake tests
  -no-opengl -no-dbus -no-icu -no-openssl -no-fontconfig -no-glib -no-freetype
  -no-libmd4c -no-libjpeg -no-gif -no-ico
  -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz
)
for feature in "${features_off[@]}"; do
  configure_options+=("-no-feature-$feature")
done

build=$work/build
mkdir "$build"
log=$work/build.log
# Runs a step, its output to the log; on failure shows the log's end.
step() { # what, then the command
  local what=$1
  shift
  if ! (cd "$build" && "$@") >>"$log" 2>&1 </dev/null; then
    tail -n 25 "$log" >&2
    cannot "$what failed (the end of its log is above)"
  fi
}
say "configuring Qt $version for Windows"
# (configure's own build of qmake takes MAKEFLAGS from the environment.)
step "Qt's configure" env MAKEFLAGS="-j$(nproc)" "$source_tree/configure" "${configure_options[@]}"
# Every Makefile, so that the objects to build can be counted.
step "qmake" make sub-src-qmake_all
phase_done configure

# What lumaro needs, in the order the build needs it (the host tools come
# with QtCore; qmake was made by configure).
src_targets=(sub-widgets sub-winmain)
support=(eventdispatchers fontdatabases themes accessibility windowsuiautomation)
plugins=(src/plugins/platforms/windows)
installed=(src/tools/moc src/tools/rcc src/tools/uic src/3rdparty/pcre2
  src/3rdparty/harfbuzz-ng src/3rdparty/libpng src/corelib src/winmain src/gui
  src/platformheaders src/widgets)
for name in "${support[@]}"; do installed+=("src/platformsupport/$name"); done
installed+=("${plugins[@]}")

objects_in() { # a folder's Makefile: how many objects it lists
  local makefile=$build/$1/Makefile.Release
  [ -f "$makefile" ] || makefile=$build/$1/Makefile
  [ -f "$makefile" ] || { echo 0; return; }
  awk '/^OBJECTS *=/ { listing = 1 }
       listing { for (i = 1; i <= NF; i++) if ($i ~ /\.o$/) n++ }
       listing && !/\\$/ { exit }
       END { print n + 0 }' "$makefile"
}
total=0
for folder in "${installed[@]}" src/tools/bootstrap src/tools/tracegen src/tools/qvkgen; do
  total=$((total + $(objects_in "$folder")))
done
compiled() { find "$build/src" -name '*.o' | wc -l; }

jobs=$(nproc)
say "building Qt ($total objects, $jobs at a time; 10 to 20 minutes on 2 quiet cores)"
(
  sleep_pid=
  trap '[ -z "$sleep_pid" ] || kill "$sleep_pid" 2>/dev/null; exit 0' TERM
  started=$SECONDS
  while :; do
    sleep 60 &
    sleep_pid=$!
    wait "$sleep_pid" || true
    say "building: $(compiled) of $total objects, $(( (SECONDS - started) / 60 )) min"
  done
) >/dev/null &
reporter=$!
step "Qt's build (QtCore, QtGui, QtWidgets)" make -C src -j "$jobs" "${src_targets[@]}"
step "Qt's platform support" make -C src/platformsupport -j "$jobs" "${support[@]/#/sub-}"
for plugin in "${plugins[@]}"; do
  step "Qt's ${plugin##*/} plugin" make -C "$plugin" -j "$jobs"
done
kill "$reporter" 2>/dev/null || true
wait "$reporter" 2>/dev/null || true
reporter=
objects=$(compiled)
say "built $objects objects"
phase_done build

# Installed into a folder of this run's, the prefix inside it, so that the
# move below is the one step that makes it appear.
stage=$work/stage
for folder in "${installed[@]}"; do
  step "the installation of $folder" make -C "$folder" install INSTALL_ROOT="$stage"
done
step "the installation of qmake and the specs" \
  make sub-qmake-qmake-aux-pro-install_subtargets install_mkspecs install_syncqt \
  INSTALL_ROOT="$stage"
result=$stage$cache
for needed in bin/qmake bin/moc bin/rcc bin/uic lib/libQt5Widgets.a \
              plugins/platforms/libqwindows.a lib/cmake/Qt5Widgets/Qt5WidgetsConfig.cmake; do
  [ -e "$result/$needed" ] || cannot "the installation lacks $needed"
done
# configure builds qmake with debugging information, most of its size.
strip "$result/bin/qmake" || cannot "qmake could not be stripped"
size=$(du -sm "$result" | cut -f1)
phase_done install

{
  echo "Qt $version for Windows (MinGW-w64, posix threads, static), from Debian's $package"
  echo "configure ${configure_options[*]}"
  echo "objects: $objects; installed: $size MB"
  printf '%s\n' "${phase_times[@]}"
} >"$result/lumaro-build.txt"
# Qt's licences and Debian's record of them, for what is shipped with it.
mkdir -p "$result/licenses"
cp "$source_tree"/LICENSE.* "$source_tree/debian/copyright" "$result/licenses/" ||
  cannot "Qt's licence files could not be copied"
touch "$result/ready"
say "ready: ${phase_times[*]}, $size MB"
# Another run may have made it meanwhile: its copy stays.
if ! mv -T "$result" "$cache" 2>/dev/null; then
  [ -f "$cache/ready" ] || cannot "$cache is in the way"
fi
echo "$cache"
