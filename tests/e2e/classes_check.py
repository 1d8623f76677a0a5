#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: classes_check.py E2E_TEST CLASSES_LIST
# Every case of the whole-program tier belongs to exactly one class of the
# list: a case in no class never runs, and one in two runs twice (and is
# counted twice by the reliability campaign).
import subprocess
import sys


def cases(program, pattern="*"):
    listing = subprocess.run([program, "--gtest_filter=" + pattern,
                              "--gtest_list_tests"], check=True,
                             capture_output=True, text=True).stdout
    found, suite = [], ""
    for line in listing.splitlines():
        if line.startswith("  "):
            found.append(suite + line.split()[0])
        elif line.endswith("."):
            suite = line
    return found


program, list_path = sys.argv[1:3]
classes = {}
for line in open(list_path):
    if line.startswith("#") or not line.strip():
        continue
    name, pattern = [field.strip() for field in line.split("|")[:2]]
    if name.startswith("windows:"):
        continue  # another program's cases, in the Windows build
    classes[name] = pattern

owners = {case: [] for case in cases(program)}
for name, pattern in classes.items():
    for case in cases(program, pattern):
        owners[case].append(name)
problems = [f"{case}: in {', '.join(names) or 'no class'}"
            for case, names in sorted(owners.items()) if len(names) != 1]
print("\n".join(problems) or f"{len(owners)} cases, each in one class")
sys.exit(1 if problems else 0)
