#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/package.sh [install]
# Builds lumaro's Debian package from a copy of the tree (the package, its
# build records and the tests' build go to build-deb/, nothing else beside the
# checkout), checks it with the validators and lintian, installs it with apt,
# runs the installed /usr/bin/lumaro under a virtual X server (as root, with
# the engine's development files hidden too), and removes the package again,
# also when a step fails. With "install" a package that passed every check
# stays installed. Only apt-get runs as root (through sudo for a normal user).
# LUMARO_TEST_BUILD names a build folder whose built e2e_test to use instead
# of building one in build-deb/tests.
set -euo pipefail
cd "$(dirname "$0")/.."
keep_installed=""
case "${1:-}" in
  "") ;;
  install) keep_installed=yes ;;
  *) echo "usage: $0 [install]" >&2; exit 2 ;;
esac

bash scripts/setup.sh package
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d)
purge_on_exit=""
cleanup() {
  if [ -n "$purge_on_exit" ]; then
    echo "== Removing the package"
    $sudo apt-get purge -y -qq lumaro >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# One version: CMake's project() is the source; debian/changelog cannot be
# made from it, so it is compared here, before the build.
version=$(sed -n 's/^project(lumaro VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
package_version=$(dpkg-parsechangelog -S Version)
upstream_version=${package_version#*:}
upstream_version=${upstream_version%-*}
if [ "$upstream_version" != "$version" ]; then
  echo "debian/changelog is at $upstream_version but CMake's project() at" \
       "$version: add an entry for $version at the top of debian/changelog." >&2
  exit 1
fi
echo "== Debian package of lumaro $version"
source="$work/lumaro-$version"
mkdir -p "$source"
# What git knows, and new files it does not ignore: build folders stay out.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar -cf - --null --ignore-failed-read -T - 2>/dev/null | tar -xf - -C "$source"
else
  tar -cf - --exclude='./build*' . | tar -xf - -C "$source"
fi
if ! (cd "$source" && DEB_BUILD_OPTIONS="parallel=$(nproc)" \
      dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log"
  echo "dpkg-buildpackage failed; the whole log is in build-deb/build.log." >&2
  mkdir -p build-deb && cp "$work/build.log" build-deb/
  exit 1
fi
rm -rf build-deb/*.deb build-deb/*.changes build-deb/*.buildinfo build-deb/build.log
mkdir -p build-deb
cp "$work/build.log" "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo build-deb/
deb=$(ls build-deb/lumaro_*.deb)
echo "Built $deb"

contents="$work/contents"
dpkg-deb -x "$deb" "$contents"
entry=$(ls "$contents"/usr/share/applications/*.desktop)
metainfo=$(ls "$contents"/usr/share/metainfo/*.metainfo.xml)

echo "== Desktop entry, AppStream metadata, manual page"
desktop-file-validate "$entry"
# No error and no warning on either release. Debian 12's AppStream (0.16)
# does not know the <developer> tag that Debian 13's (1.0) asks for: it only
# notes that, and --strict would fail on the note.
validation=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || {
  echo "$validation" >&2
  exit 1
}
echo "$validation"
if echo "$validation" | grep -qE '^[EW]: '; then
  echo "AppStream validation gave errors or warnings." >&2
  exit 1
fi
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$contents/usr/share/man/man1/lumaro.1.gz" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  exit 1
fi

echo "== What the package holds and needs"
# The engine's modules are what lumaro shows; without them it starts no
# engine a user would want.
depends=$(dpkg-deb -f "$deb" Depends)
case ", $depends," in
  *", obs-plugins"[,\ ]*) ;;
  *) echo "The package does not depend on obs-plugins: $depends" >&2; exit 1 ;;
esac
echo "Depends: $depends"
# The Wayland platform plugin recommended is that of the Qt the program
# links, whichever Qt the release builds with.
recommends=$(dpkg-deb -f "$deb" Recommends)
qt_linked=$(objdump -p "$contents/usr/bin/lumaro" |
  sed -n 's/^ *NEEDED *libQt\([56]\)Core\.so.*/\1/p')
case "$qt_linked" in
  5) wayland=qtwayland5 ;;
  6) wayland=qt6-wayland ;;
  *) echo "/usr/bin/lumaro links no Qt 5 or Qt 6 core library." >&2; exit 1 ;;
esac
if [ "$recommends" != "$wayland" ]; then
  echo "lumaro links Qt $qt_linked, whose Wayland plugin is $wayland, but the" \
       "package recommends '$recommends'." >&2
  exit 1
fi
echo "Recommends: $recommends (the Wayland plugin of Qt $qt_linked, which it links)"
# The icon where the desktop entry's name finds it in the icon theme.
icon_name=$(sed -n 's/^Icon=//p' "$entry")
icon="$contents/usr/share/icons/hicolor/scalable/apps/$icon_name.svg"
if [ ! -f "$icon" ]; then
  echo "The desktop entry names the icon '$icon_name', which the package does" \
       "not hold at ${icon#"$contents"}." >&2
  exit 1
fi
# Every file the installed README links to is installed beside it.
doc="$contents/usr/share/doc/lumaro"
readme=$(ls "$doc"/README.md* | head -n 1)
for link in $( (zcat -f "$readme") | grep -oE '\]\([^)#:]+\)' | sed 's/^](\(.*\))$/\1/' | sort -u); do
  if [ ! -e "$doc/$link" ] && [ ! -e "$doc/$link.gz" ]; then
    echo "The installed README links to $link, which the package does not hold." >&2
    exit 1
  fi
done
echo "The icon, and every file the README links to, are installed."

echo "== One version everywhere"
release_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
echo "CMake project $version, package $(dpkg-deb -f "$deb" Version)," \
     "newest AppStream release $release_version"
if [ "$(dpkg-deb -f "$deb" Version)" != "$package_version" ] ||
   [ "$release_version" != "$version" ]; then
  echo "The versions disagree; the newest release in" \
       "data/lumaro.metainfo.xml.in must be @PROJECT_VERSION@." >&2
  exit 1
fi

echo "== lintian"
lintian --fail-on error,warning --display-info --pedantic build-deb/lumaro_*.changes
echo "lintian: no errors, no warnings."

echo "== Installing the package with apt"
purge_on_exit=yes
$sudo apt-get install -y -qq "./$deb" >/dev/null

installed_version=$(/usr/bin/lumaro --version | head -n 1)
if [ "$installed_version" != "lumaro $version" ]; then
  echo "/usr/bin/lumaro --version says '$installed_version'," \
       "not 'lumaro $version'." >&2
  exit 1
fi
echo "$installed_version is installed."

echo "== The installed lumaro"
tests=${LUMARO_TEST_BUILD:-build-deb/tests}
if [ -z "${LUMARO_TEST_BUILD:-}" ]; then
  cmake -S . -B "$tests" -G Ninja -DLUMARO_TESTS=ON >/dev/null
  cmake --build "$tests" --target e2e_test >/dev/null
fi
# Its window, what it draws, its desktop identity; as root also with the
# engine's development files hidden from it (that takes a mount namespace),
# else that case says it is skipped.
LUMARO_PROGRAM_UNDER_TEST=/usr/bin/lumaro \
  LUMARO_DESKTOP_ENTRY="/usr/share/applications/$(basename "$entry")" \
  xvfb-run -a -s "-screen 0 1920x1080x24 -wr -noreset" \
  "$tests/tests/e2e/e2e_test" --gtest_filter='WindowEndToEnd.Shows*:*EngineOutput*:*DesktopIdentity.*:RuntimeOnly.*' \
  >"$work/installed.log" 2>&1 || {
    # Each failed case whole, its assertions and what they saw, but for the
    # engine's log lines; then GoogleTest's summary.
    awk '/^\[ RUN      \]/ { block = ""; keep = 1 }
         keep && !/^(info|warning|error|debug): / { block = block $0 "\n" }
         /^\[       OK \]|^\[  SKIPPED \]/ { keep = 0 }
         /^\[  FAILED  \]/ && keep { printf "%s", block; keep = 0 }
         END { if (keep) printf "%s(the case did not finish)\n", block }' \
      "$work/installed.log" | head -n 600 || true
    grep -E '^\[ *(PASSED|FAILED) *\]' "$work/installed.log" | tail -n 20 || true
    echo "The installed lumaro failed the checks above." >&2
    exit 1
  }
# Each case's outcome; a skipped one with its reason, which GoogleTest
# prints on the line after ": Skipped".
awk '/: Skipped$/ { getline; print "  (skipped: " $0 ")"; next }
     /^\[ *(OK|SKIPPED|PASSED|FAILED) *\]/ { print }' "$work/installed.log"

if [ -n "$keep_installed" ]; then
  purge_on_exit=""
  echo "lumaro $(dpkg-query -W -f='${Version}' lumaro) is installed: run lumaro," \
       "or remove it with: apt-get purge lumaro"
fi
