#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: scripts/reliability.sh [ROUNDS]
# Reruns every class of hostile conditions ROUNDS times (default 10) against
# the real lumaro under a virtual X server, and writes how many runs were
# tried and how many survived into docs/reliability.md.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}

bash scripts/setup.sh test
cmake -S . -B build -G Ninja -DLUMARO_TESTS=ON >/dev/null
cmake --build build -j "$(nproc)"

# class | test program | gtest filter | what survival means
classes=(
  "A dead display|display_hostile_e2e_test|*DeadDisplay*|exit 1 and one clear line, no signal"
  "Qt's display options|display_hostile_e2e_test|*QtDisplayOptions*|drawn, or exit 1 and one clear line"
  "Broken OpenGL (Mesa's loader variables, a 16-bit screen)|hostile_e2e_test|*BrokenOpenGL*:Hostile.NoEngineDisplay*|exit 1, one line with the driver's reason, a message box"
  "A killed X server or compositor|display_hostile_e2e_test|*KilledDisplayServer*|exit 1 and one clear line, no signal or core"
  "Wayland sessions, native and through Xwayland|wayland_session_test|*WaylandSession*|drawn at the window's size, resizes followed, SIGTERM exits 0"
  "Signals at start-up|hostile_e2e_test|*SignalsAtStartUp*|exit 0, the log names the signal"
  "A closed, full or unread standard error|hostile_e2e_test|FailingStandardError*|runs and exits 0 with a whole log"
  "Odd service profiles|hostile_e2e_test|*OddProfiles*|one line on the profile, which stays byte for byte"
  "Concurrent runs in one folder|hostile_e2e_test|Hostile.ManyRuns*|every run keeps its whole log"
  "A run further west|hostile_e2e_test|Hostile.ARunFurtherWest*|its own log stays"
  "Odd names in the log folder|hostile_e2e_test|*OddNamesBesideTheLogs*|only the oldest run log goes"
  "A long configuration home|hostile_e2e_test|*LongConfigurationHome*|log and profile found"
)

results=$(mktemp -d)
table="| class | what surviving means | tried | survived |
|---|---|---|---|"
all_survived=yes
for entry in "${classes[@]}"; do
  IFS='|' read -r name program filter meaning <<<"$entry"
  tried=0
  survived=0
  for round in $(seq 1 "$rounds"); do
    report="$results/report.json"
    rm -f "$report"
    xvfb-run -a -s "-screen 0 1920x1080x24 -wr" "build/tests/$program" \
      --gtest_filter="$filter" --gtest_output="json:$report" \
      >"$results/output.txt" 2>&1 || true
    read -r ran failed < <(python3 -c '
import json, sys
try:
    report = json.load(open(sys.argv[1]))
except (OSError, ValueError):
    print(1, 1)
    sys.exit()
cases = [case for suite in report["testsuites"] for case in suite["testsuite"]
         if case.get("result") != "SKIPPED"]
print(len(cases), sum(1 for case in cases if case.get("failures")))
' "$report")
    tried=$((tried + ran))
    survived=$((survived + ran - failed))
  done
  echo "$name: $tried tried, $survived survived"
  [ "$tried" -gt 0 ] && [ "$survived" -eq "$tried" ] || all_survived=no
  table+="
| $name | $meaning | $tried | $survived |"
done
rm -rf "$results"

python3 - "$rounds" "$table" <<'PY'
import sys
rounds, table = sys.argv[1], sys.argv[2]
path = "docs/reliability.md"
text = open(path).read()
start = text.index("<!-- results -->")
end = text.index("<!-- end of results -->")
text = (text[:start] + "<!-- results -->\n" + f"{rounds} rounds of every case.\n\n"
        + table + "\n" + text[end:])
open(path, "w").write(text)
PY
echo "docs/reliability.md updated."
[ "$all_survived" = yes ]
