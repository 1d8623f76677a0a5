#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/debian-source.sh PACKAGE DEST
#        scripts/debian-source.sh --version PACKAGE
# Gets the Debian source package PACKAGE (the version apt would give) and
# unpacks it into the folder DEST (made if missing), Debian's patches
# applied; prints the unpacked folder, then the version, one per line.
# --version only prints the version that apt would give, fetching nothing
# but the indexes.
# No root needed: apt works from a state of lumaro's own in
# ${XDG_CACHE_HOME:-~/.cache}/lumaro/apt-sources/ (its lists and cache), and
# from a sources list of lumaro's own there that holds the source twin
# ("deb-src") of each of the machine's enabled "deb" entries whose Release
# is Debian's (one whose Release the machine has not fetched yet is kept
# too). Everything else is the machine's apt configuration, so its proxies,
# mirrors and signature checks apply: the source files are checked against
# the signed index they are listed in. Runs at once wait for each other.
# Needs apt and dpkg-dev (scripts/setup.sh test installs them).
set -euo pipefail

say() { echo "debian-source: $*" >&2; }
cannot() {
  say "$*"
  exit 1
}

usage() {
  echo "usage: $0 PACKAGE DEST | --version PACKAGE" >&2
  exit 2
}
[ $# -eq 2 ] || usage
version_only=no
if [ "$1" = --version ]; then
  version_only=yes
  package=$2
else
  package=$1
  dest=$2
fi
case "$package" in -*|"") usage ;; esac
command -v dpkg-source >/dev/null ||
  cannot "dpkg-source is missing: sudo apt-get install dpkg-dev"

state=${XDG_CACHE_HOME:-$HOME/.cache}/lumaro/apt-sources
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/sources.list.d" ||
  cannot "cannot make $state"
if [ "$version_only" = no ]; then
  mkdir -p "$dest" || cannot "cannot make $dest"
  dest=$(cd "$dest" && pwd)
fi

# One run at a time uses the state (an update rewrites the lists that
# another run's "source" reads).
exec 9>"$state/lock" || cannot "cannot open $state/lock"
if ! flock -n 9; then
  say "waiting for another run to finish with $state"
  flock -w 3600 9 || cannot "another run has held $state for an hour"
fi

# Where the machine keeps its sources, as apt itself resolves it.
eval "$(apt-config shell source_list Dir::Etc::SourceList/f source_parts Dir::Etc::SourceParts/d)"
one_line=()
[ -f "${source_list:-}" ] && one_line+=("$source_list")
deb822=()
for file in "${source_parts:-/nonexistent}"/*; do
  case "$file" in
    *.list) one_line+=("$file") ;;
    *.sources) deb822+=("$file") ;;
  esac
done

# What the machine's own lists say of each archive's Release: "URI|SUITE|
# ORIGIN". One never fetched is not in it.
apt-get indextargets --format '$(TARGET_OF)|$(REPO_URI)|$(RELEASE)|$(ORIGIN)' \
  2>/dev/null | awk -F'|' -v OFS='|' '$1 == "deb" { print $2, $3, $4 }' |
  sort -u >"$state/origins" || true

# The source twins. Suites of a known Release that is not Debian's are left
# out: such an archive rarely has sources, and its failure would fail us.
origin_filter='
  function strip(uri) { sub(/\/+$/, "", uri); return uri }
  FNR == 1 && FILENAME == origins_file { reading_origins = 1 }
  reading_origins && FILENAME == origins_file {
    split($0, f, "|")
    origin[strip(f[1]) " " f[2]] = f[3]
    next
  }
  function wanted(uri, suite, o) {
    o = origin[strip(uri) " " suite]
    return o == "" || o == "Debian"
  }
'
list=$state/sources.list
if [ ${#one_line[@]} -gt 0 ]; then
  awk -v origins_file="$state/origins" "$origin_filter"'
    /^[ \t]*deb[ \t]/ {
      rest = $0
      sub(/^[ \t]*deb[ \t]+/, "", rest)
      words = rest
      if (words ~ /^\[/) sub(/^\[[^]]*\][ \t]*/, "", words)
      split(words, w, /[ \t]+/)
      if (wanted(w[1], w[2])) print "deb-src " rest
    }' "$state/origins" "${one_line[@]}" >"$list"
else
  : >"$list"
fi
rm -f "$state/sources.list.d/"*
if [ ${#deb822[@]} -gt 0 ]; then
  awk -v origins_file="$state/origins" "$origin_filter"'
    function flush(   i, n, m, types, is_deb, enabled, uris, suites, u, s, kept, k) {
      if (!fields) return
      is_deb = 0; enabled = 1; n = 0; m = 0
      for (i = 1; i <= fields; i++) {
        if (name[i] == "types") {
          split(value[i], types, /[ \t\n]+/)
          for (k in types) if (types[k] == "deb") is_deb = 1
        } else if (name[i] == "enabled") {
          enabled = tolower(value[i]) !~ /^[ \t]*no[ \t]*$/
        } else if (name[i] == "uris") {
          n = split(value[i], uris, /[ \t\n]+/)
        } else if (name[i] == "suites") {
          m = split(value[i], suites, /[ \t\n]+/)
        }
      }
      if (is_deb && enabled) {
        for (u = 1; u <= n; u++) {
          if (uris[u] == "") continue
          kept = ""
          for (s = 1; s <= m; s++)
            if (suites[s] != "" && wanted(uris[u], suites[s]))
              kept = kept " " suites[s]
          if (kept == "") continue
          print "Types: deb-src"
          print "URIs: " uris[u]
          print "Suites:" kept
          for (i = 1; i <= fields; i++)
            if (name[i] != "types" && name[i] != "uris" && name[i] != "suites" &&
                name[i] != "enabled")
              print text[i]
          print ""
        }
      }
      fields = 0
    }
    FNR == 1 { flush() }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ {
      if (fields) { text[fields] = text[fields] "\n" $0; value[fields] = value[fields] "\n" $0 }
      next
    }
    {
      fields++
      text[fields] = $0
      name[fields] = tolower(substr($0, 1, index($0, ":") - 1))
      value[fields] = substr($0, index($0, ":") + 1)
    }
    END { flush() }' "$state/origins" "${deb822[@]}" >"$state/sources.list.d/lumaro.sources"
fi
grep -q . "$list" "$state/sources.list.d/"* 2>/dev/null ||
  cannot "the machine's apt sources have no enabled Debian \"deb\" entry to take sources from"

apt_options=(-q
  -o Dir::Etc::SourceList="$list"
  -o Dir::Etc::SourceParts="$state/sources.list.d"
  -o Dir::State::Lists="$state/lists"
  -o Dir::Cache="$state/cache")
# Root's downloads run as apt's own user, who cannot enter a home's cache.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)

# Runs apt-get or apt-cache with lumaro's state; on failure says what it
# said (its error lines) and stops.
run_apt() { # what, then the command and its arguments
  local what=$1 command=$2
  shift 2
  local log=$state/apt.log
  if ! "$command" "${apt_options[@]}" "$@" >"$log" 2>&1 </dev/null; then
    local errors
    errors=$(grep -E '^(E|W): ' "$log" | head -n 5 | tr '\n' ' ' || true)
    [ -n "$errors" ] || errors=$(tail -n 3 "$log" | tr '\n' ' ')
    cannot "$what failed: ${errors% }"
  fi
}

say "updating the source indexes of the machine's Debian archives"
run_apt "apt-get update (of lumaro's source list in $state)" apt-get update
# apt-get update says some failures (an unsigned or unreachable archive)
# only as warnings, and then has no index for it.
grep -qsE '^(E|W): ' "$state/apt.log" &&
  grep -E '^(E|W): ' "$state/apt.log" | head -n 5 | sed 's/^/  /' >&2

# The .dsc apt chooses: its file name (the second word) without the URI's
# escapes, source_version.dsc with the version's epoch left out.
run_apt "apt-get source --print-uris $package" apt-get source --print-uris "$package"
dsc=$(awk '/^'"'"'.*\.dsc'"'"' / { print $2; exit }' "$state/apt.log")
[ -n "$dsc" ] || cannot "apt gives no source package for $package"
if [ "$version_only" = yes ]; then
  without_epoch=${dsc#*_}
  without_epoch=${without_epoch%.dsc}
  run_apt "apt-cache showsrc $package" apt-cache showsrc --only-source "${dsc%%_*}"
  version=$(awk -v want="$without_epoch" '
    /^Version: / { v = $2; sub(/^[0-9]+:/, "", v); if (v == want) { print $2; exit } }' \
    "$state/apt.log")
  [ -n "$version" ] || cannot "apt names no version $without_epoch of ${dsc%%_*}"
  echo "$version"
  exit 0
fi

say "getting $package's sources ($dsc)"
(cd "$dest" && run_apt "apt-get source $package" apt-get source "$package")
[ -f "$dest/$dsc" ] || cannot "apt-get source left no $dsc in $dest"
source_name=$(awk '/^Source:/ { print $2; exit }' "$dest/$dsc")
version=$(awk '/^Version:/ { print $2; exit }' "$dest/$dsc")
upstream=${version#*:}
upstream=${upstream%-*}
folder=$dest/$source_name-$upstream
[ -d "$folder/debian" ] || cannot "$dsc was not unpacked into $folder"
echo "$folder"
echo "$version"
