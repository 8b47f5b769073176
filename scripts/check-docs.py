#!/usr/bin/env python3
"""Fails when a heading a reader needs is gone from the README or docs/, or when
the Chinese help page lacks a section of the English one (the user guide).

A merge that takes an old README or drops a section of the guide is caught here.
usage: check-docs.py [SOURCE_DIR]
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the sources

# The headings each file must keep, as written after the #s.
REQUIRED = {
    "README.md": ["The two commands", "A first tour", "Further reading"],
    "docs/user-guide.md": [
        "Installing", "Starting", "Getting text in", "Hot keys", "Desktop shortcuts",
        "Watching the clipboard", "Wayland", "The window", "The editor", "Search",
        "Locked notes and the password", "Backups and restore", "Sync", "Updates",
        "`jotctl`", "While Jotfolio runs", "Where your data lives", "What is protected",
        "Recovery", "A damaged configuration", "Ending",
    ],
    "docs/architecture.md": [
        "Layout", "How the parts fit", "How search works", "Names", "The request channel",
        "The Debian package",
    ],
    "docs/testing.md": [
        "Tests, benchmarks and fuzzers", "Where the time of `make test` goes", "Benchmark figures",
    ],
}


def headings(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # Lines inside indented code blocks never start with "#".
    return [m.group(2).strip() for m in re.finditer(r"^(#{1,6}) (.+)$", text, re.M)]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = []
    for name, wanted in REQUIRED.items():
        path = os.path.join(root, name)
        if not os.path.isfile(path):
            problems.append(f"{name}: missing")
            continue
        have = set(headings(path))
        problems += [f"{name}: no heading \"{h}\"" for h in wanted if h not in have]

    sys.path.insert(0, os.path.join(root, "tools", "helpgen"))
    from md2help import slug  # the ids the English help page gets
    guide = [slug(h.replace("`", "")) for h in headings(os.path.join(root, "docs/user-guide.md"))[1:]]
    with open(os.path.join(root, "resources/help/help-zh.html"), encoding="utf-8") as f:
        chinese = re.findall(r'<h[2-4] id="([^"]+)"', f.read())
    problems += [f"help-zh.html: no section \"{s}\" of the user guide" for s in guide if s not in chinese]
    problems += [f"help-zh.html: section \"{s}\" is not in the user guide" for s in chinese if s not in guide]

    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        return 1
    print("docs: every required heading is there, and both help pages have the same sections")
    return 0


if __name__ == "__main__":
    sys.exit(main())
