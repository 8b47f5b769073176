#!/usr/bin/env python3
"""Turns the user guide's Markdown into the English help page.

Only what the guide uses: #-headings, paragraphs, "-" lists with indented
continuation lines, pipe tables, indented code blocks, `code`, **bold** and
[links](target). Each heading gets an id from its words, which the Chinese page
uses too, so both pages have the same sections.

usage: md2help.py GUIDE.md OUT.html
"""
import html
import re
import sys

HEAD = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Jotfolio help</title>
<link rel="stylesheet" href="help.css">
</head>
<body>
<p class="lang"><a href="help-zh.html">中文</a></p>
"""
TAIL = "</body>\n</html>\n"


def slug(text):
    words = re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")
    return words or "section"


def inline(text):
    out = []
    # Code spans first: nothing inside them is markup.
    for i, part in enumerate(re.split(r"`([^`]*)`", text)):
        if i % 2:
            out.append("<code>" + html.escape(part, quote=False) + "</code>")
            continue
        part = html.escape(part, quote=False)
        part = re.sub(r"\*\*(.+?)\*\*", r"<b>\1</b>", part)
        # Links to other files of the sources mean nothing beside the program: text only.
        part = re.sub(r"\[([^\]]+)\]\((#[^)]+|https?://[^)]+)\)", r'<a href="\2">\1</a>', part)
        part = re.sub(r"\[([^\]]+)\]\([^)]+\)", r"\1", part)
        out.append(part)
    return "".join(out)


def table(lines):
    rows = [[c.strip() for c in l.strip().strip("|").split("|")] for l in lines]
    out = ["<table>"]
    out.append("<tr>" + "".join("<th>" + inline(c) + "</th>" for c in rows[0]) + "</tr>")
    for row in rows[2:]:
        out.append("<tr>" + "".join("<td>" + inline(c) + "</td>" for c in row) + "</tr>")
    out.append("</table>")
    return out


def convert(text):
    lines = text.splitlines()
    out = []
    i = 0
    seen = set()
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        m = re.match(r"(#{1,4}) (.*)", line)
        if m:
            level = len(m.group(1))
            ident = slug(re.sub(r"`", "", m.group(2)))
            if ident in seen:
                sys.exit(f"md2help: two sections named '{ident}'")
            seen.add(ident)
            attr = "" if level == 1 else f' id="{ident}"'
            out.append(f"<h{level}{attr}>{inline(m.group(2))}</h{level}>")
            i += 1
        elif line.startswith("    "):
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                block.append(lines[i][4:])
                i += 1
            while block and not block[-1].strip():
                block.pop()
            out.append("<pre>" + html.escape("\n".join(block), quote=False) + "</pre>")
        elif line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(lines[i])
                i += 1
            out.extend(table(rows))
        elif re.match(r"(- |\d+\. )", line):
            ordered = not line.startswith("- ")
            items = []
            while i < len(lines) and (re.match(r"(- |\d+\. )", lines[i]) or lines[i].startswith("  ")
                                      or (not lines[i].strip() and i + 1 < len(lines)
                                          and lines[i + 1].startswith("  "))):
                l = lines[i]
                if re.match(r"(- |\d+\. )", l):
                    items.append([re.sub(r"^(- |\d+\. )", "", l)])
                else:
                    items[-1].append(l)
                i += 1
            tag = "ol" if ordered else "ul"
            out.append(f"<{tag}>")
            for item in items:
                # An item's indented code block (six spaces) stays a block.
                body, code = [], []
                for l in item:
                    if l.startswith("      "):
                        code.append(l[6:])
                    elif code and not l.strip():
                        code.append("")
                    else:
                        if code:
                            body.append(("pre", "\n".join(code).rstrip()))
                            code = []
                        if l.strip():
                            body.append(("text", l.strip()))
                if code:
                    body.append(("pre", "\n".join(code).rstrip()))
                parts, words = [], []
                for kind, value in body:
                    if kind == "text":
                        words.append(value)
                    else:
                        parts.append(inline(" ".join(words)))
                        words = []
                        parts.append("<pre>" + html.escape(value, quote=False) + "</pre>")
                if words:
                    parts.append(inline(" ".join(words)))
                out.append("<li>" + "".join(parts) + "</li>")
            out.append(f"</{tag}>")
        else:
            para = []
            while i < len(lines) and lines[i].strip() and not re.match(r"(#{1,4} |    |\||- |\d+\. )", lines[i]):
                para.append(lines[i].strip())
                i += 1
            out.append("<p>" + inline(" ".join(para)) + "</p>")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        body = convert(f.read())
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(HEAD + body + TAIL)


if __name__ == "__main__":
    main()
