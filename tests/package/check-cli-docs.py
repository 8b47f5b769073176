#!/usr/bin/env python3
"""Every command and option the programs know is in their manual pages, and
jotctl's are in its bash and zsh completion.

usage: check-cli-docs.py SOURCE_DIR JOTCTL JOTFOLIO
"""
import re
import subprocess
import sys


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def main():
    src, jotctl, jotfolio = sys.argv[1:4]
    problems = []
    usage = subprocess.run([jotctl, "--help"], capture_output=True, text=True, check=True).stdout
    commands = re.findall(r"^  jotctl (\S+)", usage, re.M)
    options = sorted(set(re.findall(r"--[a-z][a-z-]*", usage)) | {"--help", "--version"})
    if len(commands) < 5:
        problems.append(f"jotctl --help lists {len(commands)} commands")
    files = {
        "resources/man/jotctl.1.scd": read(f"{src}/resources/man/jotctl.1.scd"),
        "resources/completion/jotctl.bash": read(f"{src}/resources/completion/jotctl.bash"),
        "resources/completion/_jotctl": read(f"{src}/resources/completion/_jotctl"),
    }
    for name, text in files.items():
        for command in commands:
            if not re.search(r"(?<![\w-])" + re.escape(command) + r"(?![\w-])", text):
                problems.append(f"{name}: no command {command}")
        for option in options:
            if option not in text:
                problems.append(f"{name}: no option {option}")
    # Every subcommand the man page names is one jotctl's help knows.
    man = files["resources/man/jotctl.1.scd"]
    for sub in re.findall(r"^\*(notes|archive|config|sync|table) ([a-z-]+)\*", man, re.M):
        if not re.search(r"\b" + sub[1] + r"\b", usage):
            problems.append(f"jotctl.1.scd: {sub[0]} {sub[1]} is not in jotctl --help")

    help_text = subprocess.run([jotfolio, "--help"], capture_output=True, text=True, check=True).stdout
    page = read(f"{src}/resources/man/jotfolio.1.scd")
    for option in sorted(set(re.findall(r"--[a-z][a-z-]*", help_text))):
        if option not in page:
            problems.append(f"jotfolio.1.scd: no option {option}")

    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        return 1
    print(f"manual pages and completion cover {len(commands)} jotctl commands, {len(options)} options")
    return 0


if __name__ == "__main__":
    sys.exit(main())
