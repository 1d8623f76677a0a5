#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/reliability.sh [--no-setup] [--under-load] [ROUNDS] [CLASS...]
# Reruns each class of the whole-program tier ROUNDS times (default 10)
# against the real lumaro under a virtual X server, and writes how many runs
# were tried and how many survived into docs/reliability.md. The classes are
# the ones of tests/e2e/classes.list (the list the ctest entries e2e.<class>
# come from), the Windows tiers under Wine among them (on Debian 12, in
# build-win64); naming some reruns only those, and the other rows of the table
# stay as they were. LUMARO_BUILD_DIR names the build folder (default build).
# (--no-setup: what set-up installs is there already. --under-load: every
# core kept busy by stress-ng meanwhile, as on a loaded machine; the table
# says so beside the rounds.)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --no-setup ]; then
  shift
else
  bash scripts/setup.sh test
fi
load=""
if [ "${1:-}" = --under-load ]; then
  shift
  load=" under load"
fi
rounds=${1:-10}
[ $# -gt 0 ] && shift
chosen=("$@")
build=${LUMARO_BUILD_DIR:-build}

# name | filter | title | what surviving means, one class a line.
mapfile -t classes < <(grep -v '^#' tests/e2e/classes.list | grep .)
bare() { name=${1#campaign:}; echo "${name#windows:}"; }
known=" $(for entry in "${classes[@]}"; do
  printf '%s ' "$(bare "$(cut -d'|' -f1 <<<"$entry" | xargs)")"
done)"
for name in "${chosen[@]}"; do
  if [[ $known != *" $name "* ]]; then
    echo "no class '$name'; the classes are:$known" >&2
    exit 2
  fi
done
is_chosen() { [ ${#chosen[@]} -eq 0 ] || [[ " ${chosen[*]} " == *" $1 "* ]]; }

# The builds that the chosen classes need: the whole-program tier's, and
# the Windows build (Debian 12 only) for the Windows tiers.
. /etc/os-release
want_linux="" want_windows=""
for entry in "${classes[@]}"; do
  name=$(cut -d'|' -f1 <<<"$entry" | xargs)
  is_chosen "$(bare "$name")" || continue
  if [[ $name == windows:* ]]; then want_windows=yes; else want_linux=yes; fi
done
if [ -n "$want_linux" ]; then
  cmake -S . -B "$build" -G Ninja -DLUMARO_TESTS=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target e2e_test
fi
if [ -n "$want_windows" ] && [ "${VERSION_CODENAME:-}" = bookworm ]; then
  bash scripts/windows-zip.sh --no-setup >/dev/null
  cmake --build build-win64 -j "$(nproc)"
elif [ -n "$want_windows" ]; then
  echo "the Windows classes are built on Debian 12 only: skipped here"
  want_windows=""
fi

results=$(mktemp -d)
stress=""
trap 'rm -rf "$results"; [ -z "$stress" ] || kill "$stress" 2>/dev/null' EXIT
if [ -n "$load" ]; then
  stress-ng --cpu "$(nproc)" --quiet &
  stress=$!
fi
all_survived=yes
for entry in "${classes[@]}"; do
  IFS='|' read -r name filter title meaning <<<"$entry"
  name=$(xargs <<<"$name")
  windows=""
  [[ $name == windows:* ]] && windows=yes
  name=$(bare "$name")
  filter=$(xargs <<<"$filter")
  is_chosen "$name" || continue
  if [ -n "$windows" ] && [ -z "$want_windows" ]; then
    continue
  fi
  tried=0
  survived=0
  for round in $(seq 1 "$rounds"); do
    report="$results/report.json"
    rm -f "$report"
    # A fresh X server each round, whose root is white and which never
    # resets, as the test command gives.
    status=0
    if [ -n "$windows" ]; then
      # The ctest entry, with its fresh Wine prefix before and its check
      # that nothing is left running after; the report in a path that
      # the Windows program reads as Wine's drive Z:.
      GTEST_FILTER="$filter" GTEST_OUTPUT="json:Z:$report" \
        xvfb-run -a -s "-screen 0 1920x1080x24 -wr -noreset" \
        ctest --test-dir build-win64 -R "^$name\$" --output-on-failure \
        >"$results/$name-$round.txt" 2>&1 || status=$?
    else
      xvfb-run -a -s "-screen 0 1920x1080x24 -wr -noreset" \
        "$build/tests/e2e/e2e_test" --gtest_filter="$filter" \
        --gtest_output="json:$report" >"$results/$name-$round.txt" 2>&1 || true
    fi
    read -r ran failed < <(python3 -c '
import json, sys
try:
    report = json.load(open(sys.argv[1]))
except (OSError, ValueError):
    print(1, 1)  # no report: the program itself did not survive
    sys.exit()
cases = [case for suite in report["testsuites"] for case in suite["testsuite"]
         if case.get("result") != "SKIPPED"]
print(len(cases), sum(1 for case in cases if case.get("failures")))
' "$report")
    # A Windows round whose cases passed but whose entry failed (a child
    # left running, the prefix not made) did not survive either.
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
      ran=$((ran > 0 ? ran : 1))
      failed=1
    fi
    tried=$((tried + ran))
    survived=$((survived + ran - failed))
    if [ "$failed" -gt 0 ]; then
      mkdir -p "$build/reliability"
      cp "$results/$name-$round.txt" "$build/reliability/"
    fi
  done
  echo "$name: $tried tried, $survived survived"
  [ "$tried" -gt 0 ] && [ "$survived" -eq "$tried" ] || all_survived=no
  printf '%s\t%s\t%s\t%s\n' "$name" "$rounds$load" "$tried" "$survived" \
    >>"$results/counts.tsv"
done
[ "$all_survived" = yes ] ||
  echo "the output of each round that did not survive is in $build/reliability/"

# The table: a row per class in the list's order; classes not rerun now keep
# the numbers they had.
python3 - "$results/counts.tsv" <<'PY'
import sys
counts = {}
for line in open(sys.argv[1]):
    name, rounds, tried, survived = line.rstrip("\n").split("\t")
    counts[name] = (rounds, tried, survived)
classes = []
for line in open("tests/e2e/classes.list"):
    if line.startswith("#") or not line.strip():
        continue
    name, _, title, meaning = [field.strip() for field in line.split("|")]
    name = name.removeprefix("campaign:").removeprefix("windows:")
    classes.append((name, title, meaning))
path = "docs/reliability.md"
text = open(path).read()
start = text.index("<!-- results -->")
end = text.index("<!-- end of results -->")
before = {}
for row in text[start:end].splitlines():
    cells = [cell.strip() for cell in row.strip("|").split("|")]
    if len(cells) == 5 and cells[3].isdigit():
        before[cells[0]] = tuple(cells[2:])
rows = ["| class | what surviving means | rounds | tried | survived |",
        "|---|---|---|---|---|"]
for name, title, meaning in classes:
    rounds, tried, survived = counts.get(name, before.get(title, ("", "", "")))
    rows.append(f"| {title} | {meaning} | {rounds} | {tried} | {survived} |")
text = (text[:start] + "<!-- results -->\n"
        + "Each class rerun the number of rounds given; the cases tried (a case\n"
        + "skipped where it cannot run is not counted) and how many survived.\n\n"
        + "\n".join(rows) + "\n" + text[end:])
open(path, "w").write(text)
PY
echo "docs/reliability.md updated."
[ "$all_survived" = yes ]
