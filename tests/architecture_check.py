#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks docs/architecture.md against the product's sources.

Fails when a folder includes a header of a folder above it in the page's
table of folders (or of one that is not listed), and when the hooks the page
lists differ from the calls in the product that install them: a new hook
without a row, or a row whose call is gone.

Usage: architecture_check.py <source tree>
"""
import os
import re
import sys

# Calls that change the process for everyone in it. The Windows ones too:
# the check reads every system's sources.
HOOK_CALLS = [
    "sigaction", "signal", "sigprocmask", "pthread_sigmask", "atexit",
    "at_quick_exit", "XSetIOErrorHandler", "XSetErrorHandler",
    "XSetIOErrorExitHandler", "qInstallMessageHandler", "qAddPostRoutine",
    "base_set_log_handler", "base_set_crash_handler", "SetConsoleCtrlHandler",
    "AddVectoredExceptionHandler", "SetUnhandledExceptionFilter",
    "SetErrorMode", "wl_log_set_handler_client", "qputenv", "qunsetenv",
    "setenv", "putenv", "unsetenv", "setrlimit", "dup2", "pthread_create",
    "g_log_set_handler", "g_log_set_default_handler", "g_log_set_writer_func",
    "StartDetachedThread", "std::thread", "QThread", "std::set_terminate",
    "XInitThreads", "CreateWindowExW",
]
SOURCE_ENDINGS = (".cpp", ".c", ".h")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"),
                  text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    # What a string says is no call.
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def product_folders(page):
    """The folders of the page's first table, top to bottom."""
    return re.findall(r"^\| `([\w-]+)/` \|", page, flags=re.M)


def uses_cells(page, folders):
    """Each folder's Uses cell as a set of folders ("all below": every one
    below it, "nothing": none)."""
    uses = {}
    for line in page.splitlines():
        match = re.match(r"^\| `([\w-]+)/` \|.*\| ([^|]+) \|\s*$", line)
        if not match:
            continue
        folder = match.group(1)
        # A remark in brackets is for the reader.
        cell = re.sub(r"\s*\([^)]*\)", "", match.group(2)).strip()
        if cell == "all below":
            uses[folder] = set(folders[folders.index(folder) + 1:])
        elif cell == "nothing":
            uses[folder] = set()
        else:
            uses[folder] = {name.strip() for name in cell.split(",")}
    return uses


def gate_scope(root):
    """The engine calls made while the thread gate is held: those in the
    block where a ThreadStartGate is made."""
    calls = set()
    for folder, _, names in os.walk(root):
        if "/tests" in folder or "/build" in folder:
            continue
        for name in names:
            if not name.endswith(".cpp"):
                continue
            with open(os.path.join(folder, name)) as source:
                text = strip_comments(source.read())
            for match in re.finditer(r"ThreadStartGate\s+\w+\s*;", text):
                depth, at = 0, match.end()
                while at < len(text) and depth >= 0:
                    depth += {"{": 1, "}": -1}.get(text[at], 0)
                    at += 1
                calls |= set(re.findall(r"\b(obs_\w+)\s*\(",
                                        text[match.end():at]))
    return calls


def hook_rows(page):
    """(call, file) of each row of the hook table."""
    rows = set()
    section = page.split("## Process-wide hooks and threads", 1)[1]
    section = section.split("\n## ", 1)[0]
    for line in section.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 5 or cells[0] in ("Hook", "---"):
            continue
        for call in re.findall(r"`([^`]+)`", cells[1]):
            rows.add((call, cells[2]))
    return rows


def calls_in(path, text):
    """(call, path) of each hook installed in one source file."""
    found = set()
    for line in strip_comments(text).splitlines():
        for call in HOOK_CALLS:
            pattern = (r"(?<![\w:.>])(?:std::|::)?" + re.escape(call) +
                       r"\s*[(<{]")
            if call.startswith(("std::", "QThread")):
                pattern = r"(?<![\w])" + re.escape(call) + r"\b"
            if not re.search(pattern, line):
                continue
            # A definition or declaration of our own function is no call,
            # except pthread_create's: defining that one is the hook.
            defined = not re.match(r"\s*return\b", line) and re.match(
                r"\s*(extern \"\" )?[\w:<>\*& ]+[\s\*&]" +
                re.escape(call) + r"\s*\(", line)
            if defined and call != "pthread_create":
                continue
            found.add((call, path))
        if re.search(r"\bargv\[[^\]]+\]\s*=[^=]", line):
            found.add(("argv write", path))
        # The capabilities are set through syscall(SYS_capset, ...).
        if re.search(r"\bSYS_capset\b", line):
            found.add(("capset", path))
    return found


def main():
    root = sys.argv[1]
    with open(os.path.join(root, "docs", "architecture.md")) as page_file:
        page = page_file.read()
    folders = product_folders(page)
    failures = []

    headers = {}
    for folder in folders:
        for name in os.listdir(os.path.join(root, folder)):
            if name.endswith(".h"):
                headers[name] = folder

    calls = set()
    used = {folder: set() for folder in folders}
    # "folder/stem" of a header and its sources -> those of what they include.
    pair_uses = {}
    for rank, folder in enumerate(folders):
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = f"{folder}/{name}"
            with open(os.path.join(root, path)) as source:
                text = source.read()
            calls |= calls_in(path, text)
            for included in re.findall(r'#include\s+"([^"]+)"', text):
                owner = headers.get(os.path.basename(included))
                if owner:
                    stem = os.path.splitext(os.path.basename(included))[0]
                    pair_uses.setdefault(
                        f"{folder}/{os.path.splitext(name)[0]}", set()).add(
                            f"{owner}/{stem}")
                if owner and owner != folder:
                    used[folder].add(owner)
                if owner and folders.index(owner) <= rank and owner != folder:
                    failures.append(f"{path} includes {included} of {owner}/, "
                                    "a folder above its own")

    for folder, said in sorted(uses_cells(page, folders).items()):
        for other in sorted(used.get(folder, set()) - said):
            failures.append(f"{folder}/ uses {other}/, which its Uses cell "
                            "in docs/architecture.md does not say")
        for other in sorted(said - used.get(folder, set())):
            failures.append(f"docs/architecture.md says {folder}/ uses "
                            f"{other}/, whose headers it does not include")

    # A header and its sources are one unit; two units that include each
    # other are one design cut in two.
    for unit, others in sorted(pair_uses.items()):
        for other in sorted(others):
            if other > unit and unit in pair_uses.get(other, set()):
                failures.append(f"{unit} and {other} include each other")

    gate_row = re.search(r"^\| Thread gate \|[^\n]*", page, flags=re.M)
    named = set(re.findall(r"`(obs_\w+)`", gate_row.group(0))) if gate_row else set()
    held = gate_scope(root)
    if named != held:
        failures.append("docs/architecture.md's thread gate row names "
                        f"{sorted(named)}, but the gate is held around "
                        f"{sorted(held)}")

    rows = hook_rows(page)
    for call, path in sorted(calls - rows):
        failures.append(f"{path} installs a hook with {call}, which "
                        "docs/architecture.md's table of hooks does not list")
    for call, path in sorted(rows - calls):
        failures.append(f"docs/architecture.md lists {call} in {path}, "
                        "which is not there")

    for failure in failures:
        print(failure)
    print(f"{len(folders)} folders, {len(calls)} hook calls: "
          + ("differ from the page" if failures else "as the page says"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
