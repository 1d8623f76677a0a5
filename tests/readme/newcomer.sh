#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: tests/readme/newcomer.sh
# The README's commands as a new user meets them: run as a normal user whose
# only root is sudo for apt-get, in a fresh copy of the tree in that user's
# home, with a plain environment and no display. Each command is taken from
# the README itself (its indented command lines, or the block after a
# "<!-- newcomer: NAME -->" mark), so that a README command that breaks fails
# the test command. Run as root, it makes such a user (lumaro-newcomer) and
# runs itself as that user; the system-wide install, which needs root, is
# then tried too.
set -Eeuo pipefail
# A command that fails without a word of its own is named with its line.
trap 'echo "newcomer: line $LINENO: \"$BASH_COMMAND\" failed" >&2' ERR
tree=$(cd "$(dirname "$0")/../.." && pwd)
readme=$tree/README.md

say() { printf '== %s\n' "$*"; }
fail() { printf 'newcomer: %s\n' "$*" >&2; exit 1; }

# Sets $command to the README's indented command line that contains text
# (the same line may stand in several places), its comment left out.
readme_line() {
  command=$(grep -F -- "$1" "$readme" | grep -E '^    [^ ]' |
    sed -e 's/^    //' -e 's/[[:space:]]\+# .*$//' | sort -u)
  [ -n "$command" ] && [ "$(printf '%s\n' "$command" | wc -l)" -eq 1 ] ||
    fail "the README shows no single command line with '$1'"
}

# Sets $command to the indented block after "<!-- newcomer: NAME -->".
readme_block() {
  command=$(awk -v mark="<!-- newcomer: $1 -->" '
    $0 == mark { inside = 1; next }
    inside && /^    / { print substr($0, 5); started = 1; next }
    inside && started { exit }
    inside && !/^$/ { exit }' "$readme")
  [ -n "$command" ] || fail "the README has no block marked '$1'"
}

# Starts a virtual X server of this run's own and sets $display and $xvfb.
# A server takes its number through its lock file and ends at once when the
# number is another's, so a number is ours only once our server serves it.
start_xvfb() {
  local number
  for number in $(seq 200 599); do
    if [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; then
      continue
    fi
    Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 300); do
      kill -0 "$xvfb" 2>/dev/null || break
      if xdpyinfo -display ":$number" >/dev/null 2>&1 && kill -0 "$xvfb" 2>/dev/null; then
        display=:$number
        return 0
      fi
      sleep 0.1
    done
    if kill -0 "$xvfb" 2>/dev/null; then
      kill "$xvfb"
      fail "Xvfb on :$number did not serve within 30 s"
    fi
  done
  fail "no free X display number from :200 to :599 for Xvfb"
}

# Runs $command (and any words added), echoed first, as the user types it.
run_command() {
  printf '$ %s\n' "$command${1:+ $1}"
  bash -euo pipefail -c "$command${1:+ $1}"
}

# A fresh clone: what git tracks, and new files it does not ignore.
copy_tree() {
  rm -rf "$1" && mkdir -p "$1"
  if git -C "$tree" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$tree" ls-files -z --cached --others --exclude-standard |
      (cd "$tree" && tar -cf - --null -T - 2>/dev/null) | tar -xf - -C "$1"
  else
    (cd "$tree" && tar -cf - --exclude='./build*' .) | tar -xf - -C "$1"
  fi
}

# Runs this script in the copy as the user, with a login's plain
# environment: no display, nothing of the caller's.
as_newcomer() {
  local user=$1 home=$2
  shift 2
  "$@" env -i HOME="$home" USER="$user" LOGNAME="$user" LANG=C.UTF-8 \
    TERM="${TERM:-dumb}" PATH=/usr/local/bin:/usr/bin:/bin \
    LUMARO_TEST_BUILD="${LUMARO_TEST_BUILD:-}" \
    bash "$home/lumaro/tests/readme/newcomer.sh" --in-copy </dev/null
}

if [ "${1:-}" != --in-copy ] && [ "$(id -u)" -ne 0 ]; then
  # A home of its own, so that the user's own logs and ~/.local stay as
  # they are.
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  copy_tree "$home/lumaro"
  say "As $(id -un), in a fresh copy in a home of its own ($home)"
  as_newcomer "$(id -un)" "$home"
  say "The README's commands passed"
  exit 0
fi

if [ "${1:-}" != --in-copy ]; then
  user=lumaro-newcomer
  id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
  echo "$user ALL=(root) NOPASSWD: /usr/bin/apt-get" >/etc/sudoers.d/lumaro-newcomer
  chmod 0440 /etc/sudoers.d/lumaro-newcomer
  home=$(getent passwd "$user" | cut -d: -f6)
  rm -rf "$home/.config/zandor" "$home/.local"
  copy_tree "$home/lumaro"
  chown -R "$user:" "$home/lumaro"
  say "As $user, a normal user with sudo for apt-get only, in $home/lumaro"
  as_newcomer "$user" "$home" sudo -u "$user" -H

  say "The system-wide install from source (root's part of the README)"
  cd "$home/lumaro"
  readme_block from-source-system
  # Root runs the block as root: sudo is then only a word.
  command=${command//sudo /}
  run_command
  installed=$(/usr/local/bin/lumaro --version | head -n 1)
  [ "$installed" = "$(build-install/app/lumaro --version | head -n 1)" ] ||
    fail "/usr/local/bin/lumaro says '$installed'"
  echo "/usr/local/bin/lumaro: $installed"
  readme_block uninstall
  run_command
  [ ! -e /usr/local/bin/lumaro ] || fail "the uninstall left /usr/local/bin/lumaro"
  rm -rf build-install
  say "The README's commands passed"
  exit 0
fi

[ -z "${DISPLAY:-}" ] || fail "run me without a display"
cd "$tree"
logs=${XDG_CONFIG_HOME:-$HOME/.config}/zandor/lumaro_logs

say "run.sh without a display"
rm -f lumaro-screenshot.png
readme_line 'bash scripts/run.sh '
run_command
[ -f lumaro-screenshot.png ] || fail "run.sh left no lumaro-screenshot.png"
size=$(identify -format '%wx%h' lumaro-screenshot.png)
[ "$size" = 800x600 ] || fail "the picture is $size, not 800x600"
# The engine clears its display to black and draws its (empty) output.
mean=$(convert lumaro-screenshot.png -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m < 0.02) }' ||
  fail "the picture is not the engine's black (mean $mean)"
echo "lumaro-screenshot.png: the 800x600 window, black as the engine drew it"

say "run.sh with a display: the window appears, a close through the window manager ends it"
start_xvfb
trap 'kill $xvfb 2>/dev/null || true' EXIT
DISPLAY=$display openbox >/dev/null 2>&1 &
readme_line 'bash scripts/run.sh '
# In a session of its own, so that a run that does not end is ended with
# everything it started.
DISPLAY=$display setsid bash -c "$command" >run-with-display.log 2>&1 &
run=$!
shown=""
for _ in $(seq 600); do
  if DISPLAY=$display wmctrl -l 2>/dev/null | grep -q ' lumaro$'; then shown=yes; break; fi
  kill -0 "$run" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || { tail -n 20 run-with-display.log; fail "no window named lumaro appeared"; }
sleep 1 # the engine draws a few frames
DISPLAY=$display wmctrl -c lumaro
for _ in $(seq 600); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$run" 2>/dev/null; then
  kill -KILL -- "-$run" 2>/dev/null
  tail -n 20 run-with-display.log
  fail "the run did not end within 60 s of the window's close through openbox"
fi
status=0
wait "$run" || status=$?
[ "$status" -eq 0 ] || { tail -n 20 run-with-display.log; fail "the run ended with $status"; }
echo "the window appeared; closing it ended the run with exit code 0"
newest=$(ls -t "$logs"/*.txt | head -n 1)
tail -n 1 "$newest" | grep -q ': lumaro: exiting with code 0$' ||
  fail "$newest does not end with the exit line"
head -n 1 "$newest" | grep -q ': lumaro: lumaro .*, engine libobs .*, Qt .*, on ' ||
  fail "$newest does not begin with what ran"
rm -f run-with-display.log

say "Reading the logs as the README shows"
readme_line 'less "$(ls -td'
run_command | tail -n 2
readme_line "grep -E '^(error|warning): '"
# Whole, into a file: a reader that stops early (head) would end grep with
# SIGPIPE, and no line found (status 1) is an answer too.
status=0
run_command >grep.log || status=$?
[ "$status" -le 1 ] || { cat grep.log; fail "the README's grep of the logs ended with $status"; }
head -n 4 grep.log # the command and the first lines it found
echo "($(($(wc -l <grep.log) - 1)) lines found)"
rm -f grep.log

say "--help and --version"
build/app/lumaro --help | head -n 1 | grep -qx 'Usage: lumaro \[options\]' ||
  fail "--help"
version=$(sed -n 's/^project(lumaro VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
build/app/lumaro --version >version.txt
[ "$(head -n 1 version.txt)" = "lumaro $version" ] || fail "--version: $(cat version.txt)"
grep -q '^engine: libobs ' version.txt && grep -q '^Qt: ' version.txt &&
  grep -q '^system: ' version.txt || fail "--version: $(cat version.txt)"
cat version.txt && rm version.txt

say "From source, for this user alone (no root)"
readme_block from-source-user
run_command
"$HOME/.local/bin/lumaro" --version | head -n 1 | grep -qx "lumaro $version" ||
  fail "~/.local/bin/lumaro --version"
for file in share/applications/io.github.lumaro.lumaro.desktop \
            share/metainfo/io.github.lumaro.lumaro.metainfo.xml \
            share/icons/hicolor/scalable/apps/io.github.lumaro.lumaro.svg \
            share/man/man1/lumaro.1 share/doc/lumaro/README.md; do
  [ -f "$HOME/.local/$file" ] || fail "~/.local/$file was not installed"
done
# Read whole: grep -q stops at the first match, which would end man's
# pager with SIGPIPE.
page=$(man -M "$HOME/.local/share/man" -P cat lumaro 2>/dev/null) || page=""
[[ $page == *lumaro* ]] || fail "man finds no lumaro page in ~/.local/share/man"
echo "installed into ~/.local: the program, its desktop entry, metadata, icon, manual and README"
readme_block uninstall
run_command
[ ! -e "$HOME/.local/bin/lumaro" ] || fail "the uninstall left ~/.local/bin/lumaro"
echo "removed again"

say "Choosing Qt"
. /etc/os-release
case "$VERSION_CODENAME" in
  bookworm) other=6 packages=(qt6-base-dev qt6-svg-dev qt6-base-private-dev qt6-wayland) ;;
  *) other=5 packages=(qtbase5-dev libqt5svg5-dev qtbase5-private-dev qtwayland5) ;;
esac
readme_block qt-choice
command=$(printf '%s' "$command" | sed "s/LUMARO_QT_MAJOR=[56]/LUMARO_QT_MAJOR=$other/")
if dpkg-query -W -f='${Status}' "${packages[0]}" 2>/dev/null | grep -q 'ok installed'; then
  run_command | tee qt-choice.log
  grep -q "lumaro builds with Qt $other\." qt-choice.log || fail "not built with Qt $other"
else
  status=0
  run_command >qt-choice.log 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "Qt $other is missing, yet CMake went on"
  grep -qF "sudo apt-get install --no-install-recommends ${packages[*]}" qt-choice.log ||
    { cat qt-choice.log; fail "the missing Qt $other is not named with its packages"; }
  echo "Qt $other is not installed: CMake names its packages"
fi
rm -rf qt-choice.log build-qt

say "The Debian package, installed as the README says"
# (The test command's own build of the tests is reused where it is given.)
readme_line 'bash scripts/package.sh install'
run_command
dpkg-query -W -f='${Status}\n' lumaro | grep -q 'ok installed' || fail "lumaro is not installed"
/usr/bin/lumaro --version | head -n 1 | grep -qx "lumaro $version" || fail "/usr/bin/lumaro --version"
readme_line 'sudo apt-get purge lumaro'
run_command "-y -qq"
! dpkg-query -W -f='${Status}\n' lumaro 2>/dev/null | grep -q 'ok installed' ||
  fail "lumaro is still installed"
readme_line 'sudo apt-get install --no-install-recommends ./build-deb/'
run_command "-y -qq"
/usr/bin/lumaro --version | head -n 1 | grep -qx "lumaro $version" || fail "the .deb did not install"
readme_line 'sudo apt-get purge lumaro'
run_command "-y -qq"
echo "installed, removed, installed from the .deb and removed again"
