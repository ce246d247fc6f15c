#!/usr/bin/env python3
"""The README's SysOp text as plain text for a zip.

    tools/readme_text.py --system windows|dos README.md OUT [--windows-text]

README.md is the one source of the text a zip carries. Lines between
`<!-- zips: ... -->` marks go into the zips the mark names (`all`, `none`,
or systems: `windows`, `dos`), so the build, the tests and the other
systems' sections stay out. What is left is made readable without a
Markdown viewer: headings underlined, tables as indented entries, no
backticks or asterisks, links as their words (a file the zip does not hold
is named as a file in the sources), no picture, paragraphs wrapped at 76
columns. The result is UTF-8 with bare line feeds, for dos-text.cmake to
take into code page 437; --windows-text writes it as Notepad on Vista and 7
reads it instead: a UTF-8 byte order mark and CR LF line ends.
"""
import argparse
import os
import re
import sys
import textwrap

WIDTH = 76
SYSTEMS = {"windows", "dos"}
MARK = re.compile(r"^<!-- zips: ([a-z ]+) -->$")


def fail(message):
    sys.exit(f"readme_text: {message}")


def select_lines(text, system):
    """The lines whose zips: mark names this system."""
    kept = []
    included = True
    for number, line in enumerate(text.split("\n"), 1):
        mark = MARK.match(line)
        if mark:
            names = mark.group(1).split()
            if names == ["all"]:
                included = True
            elif names == ["none"]:
                included = False
            elif names and set(names) <= SYSTEMS:
                included = system in names
            else:
                fail(f"line {number}: unknown zips mark {line!r}")
            continue
        if "<!--" in line:
            fail(f"line {number}: a comment that is no zips mark: {line!r}")
        if included:
            kept.append(line)
    return kept


def link_words(match):
    words, target = match.group(1), match.group(2)
    if target.startswith("#"):
        return words
    if re.match(r"https?://", target):
        return f"{words} ({target})"
    # A file of the source tree, which the zip does not hold.
    return f"{words} ({target.removeprefix('../')} in the sources)"


def inline(text):
    """Markdown's inline marks taken off; code spans kept as they are."""
    out = []
    for index, part in enumerate(re.split(r"(`[^`]*`)", text)):
        if index % 2 == 1:
            out.append(part[1:-1])
            continue
        part = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", part)
        part = re.sub(r"\[([^\]]+)\]\(([^)\s]+)\)", link_words, part)
        part = part.replace("**", "")
        part = re.sub(r"(?<![\w*])\*([^*\s][^*]*?)\*(?![\w*])", r"\1", part)
        part = part.replace("\\|", "|")
        out.append(part)
    return "".join(out)


def table_cells(line):
    cells = re.split(r"(?<!\\)\|", line.strip())[1:-1]
    return [inline(cell.strip()) for cell in cells]


def render(lines):
    out = []
    blocks = []  # (kind, lines)
    for line in lines:
        if not line.strip():
            blocks.append(("blank", []))
        elif line.startswith("    "):
            if blocks and blocks[-1][0] == "code":
                blocks[-1][1].append(line)
            else:
                blocks.append(("code", [line]))
        elif line.startswith("|"):
            if blocks and blocks[-1][0] == "table":
                blocks[-1][1].append(line)
            else:
                blocks.append(("table", [line]))
        elif line.startswith("#"):
            blocks.append(("heading", [line]))
        elif line.startswith("- "):
            blocks.append(("item", [line]))
        elif blocks and blocks[-1][0] in ("text", "item"):
            blocks[-1][1].append(line)
        else:
            blocks.append(("text", [line]))

    for kind, block in blocks:
        if kind == "blank":
            if out and out[-1] != "":
                out.append("")
        elif kind == "code":
            out.extend(line.rstrip() for line in block)
        elif kind == "heading":
            level = len(block[0]) - len(block[0].lstrip("#"))
            title = inline(block[0][level:].strip())
            if out and out[-1] != "":
                out.append("")
            out.append(title)
            out.append({1: "=", 2: "-"}.get(level, "~") * len(title))
            out.append("")
        elif kind == "table":
            rows = [table_cells(line) for line in block]
            # The header and the line under it name the columns; the rows
            # follow as entries: the first cell, the rest indented below it.
            for cells in rows[2:]:
                out.append(cells[0])
                rest = "; ".join(cells[1:])
                out.extend(textwrap.wrap(rest, WIDTH, initial_indent="    ",
                                         subsequent_indent="    ",
                                         break_on_hyphens=False, break_long_words=False))
        else:
            text = inline(" ".join(line.strip() for line in block))
            if kind == "item":
                out.extend(textwrap.wrap(text[2:], WIDTH, initial_indent="- ",
                                         subsequent_indent="  ",
                                         break_on_hyphens=False, break_long_words=False))
            else:
                out.extend(textwrap.wrap(text, WIDTH, break_on_hyphens=False,
                                         break_long_words=False))
    while out and out[-1] == "":
        out.pop()
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--system", required=True, choices=sorted(SYSTEMS))
    parser.add_argument("--windows-text", action="store_true")
    parser.add_argument("readme")
    parser.add_argument("out")
    args = parser.parse_args()
    with open(args.readme, encoding="utf-8") as source:
        text = render(select_lines(source.read(), args.system))
    # Whatever Markdown is left would show as it stands.
    for left in ("](", "![", "<!--", "**", "`"):
        if left in text:
            fail(f"the text still holds {left!r}")
    if args.windows_text:
        data = "\ufeff" + text.replace("\n", "\r\n")
    else:
        data = text
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="utf-8", newline="") as out:
        out.write(data)


if __name__ == "__main__":
    main()
