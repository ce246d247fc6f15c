#!/usr/bin/env python3
"""Turns a terminal capture with SGR colour codes (tmux capture-pane -e -p)
into an SVG picture of the text screen in the 16 colours of the PC.

    ansi_to_svg.py [--columns 80] [--rows 25] [--title TEXT] CAPTURE OUT.svg

Box-drawing characters and blocks are drawn as lines and rectangles, so the
frame joins up whatever font the viewer has; every other character is text
in a monospace font, each run stretched to its cells.
"""

import argparse
import re
import sys
from xml.sax.saxutils import escape

# The colours of the PC text screen, by the screen's own numbers.
PALETTE = [
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
]
# SGR colour k (black, red, green, yellow, blue, magenta, cyan, white) as the
# PC's colour number.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
DEFAULT_FG = 7
DEFAULT_BG = 0

CELL_W = 10
CELL_H = 20
FONT_SIZE = 16
BASELINE = 15
STROKE = 1.4
# Distance of each line of a double line from the cell's centre.
DOUBLE_DX = 2
DOUBLE_DY = 2.5


def rgb_to_pc(r, g, b):
    """The palette entry nearest to an RGB colour."""
    best, best_d = 0, None
    for index, hex_colour in enumerate(PALETTE):
        pr, pg, pb = (int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))
        d = (pr - r) ** 2 + (pg - g) ** 2 + (pb - b) ** 2
        if best_d is None or d < best_d:
            best, best_d = index, d
    return best


def xterm256_to_pc(n):
    if n < 8:
        return ANSI_TO_PC[n]
    if n < 16:
        return 8 + ANSI_TO_PC[n - 8]
    if n < 232:
        n -= 16
        levels = [0, 95, 135, 175, 215, 255]
        return rgb_to_pc(levels[n // 36], levels[(n // 6) % 6], levels[n % 6])
    grey = 8 + 10 * (n - 232)
    return rgb_to_pc(grey, grey, grey)


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None  # None: the terminal's default
        self.bg = None
        self.bold = False
        self.reverse = False

    def colours(self):
        fg = DEFAULT_FG if self.fg is None else self.fg
        bg = DEFAULT_BG if self.bg is None else self.bg
        if self.bold and fg < 8:
            fg += 8
        if self.reverse:
            fg, bg = bg, fg
        return fg, bg


def apply_sgr(pen, params):
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            pen.reset()
        elif code == 1:
            pen.bold = True
        elif code == 22:
            pen.bold = False
        elif code == 7:
            pen.reverse = True
        elif code == 27:
            pen.reverse = False
        elif 30 <= code <= 37:
            pen.fg = ANSI_TO_PC[code - 30]
        elif 90 <= code <= 97:
            pen.fg = 8 + ANSI_TO_PC[code - 90]
        elif code == 39:
            pen.fg = None
        elif 40 <= code <= 47:
            pen.bg = ANSI_TO_PC[code - 40]
        elif 100 <= code <= 107:
            pen.bg = 8 + ANSI_TO_PC[code - 100]
        elif code == 49:
            pen.bg = None
        elif code in (38, 48) and i + 1 < len(codes):
            colour = None
            if codes[i + 1] == 5 and i + 2 < len(codes):
                colour = xterm256_to_pc(codes[i + 2])
                i += 2
            elif codes[i + 1] == 2 and i + 4 < len(codes):
                colour = rgb_to_pc(codes[i + 2], codes[i + 3], codes[i + 4])
                i += 4
            if colour is not None:
                if code == 38:
                    pen.fg = colour
                else:
                    pen.bg = colour
        # Blink, underline, italics and the rest do not change the picture.
        i += 1


ESCAPE = re.compile(r"\x1b\[([0-9;:]*)([A-Za-z])|\x1b[()][0-9A-Za-z]|\x1b.")


def parse_capture(text, columns, rows):
    """The screen as rows of (character, fg, bg) cells."""
    pen = Pen()
    blank = lambda: (" ", DEFAULT_FG, DEFAULT_BG)
    screen = [[blank() for _ in range(columns)] for _ in range(rows)]
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for row, line in enumerate(lines[:rows]):
        column = 0
        at = 0
        while at < len(line):
            if line[at] == "\x1b":
                match = ESCAPE.match(line, at)
                if match:
                    if match.group(2) == "m":
                        apply_sgr(pen, match.group(1).replace(":", ";"))
                    at = match.end()
                    continue
            ch = line[at]
            at += 1
            if ch == "\r" or ord(ch) < 32:
                continue
            if column < columns:
                fg, bg = pen.colours()
                screen[row][column] = (ch, fg, bg)
            column += 1
    return screen


# Line glyphs in cell coordinates: polylines of (x, y).
def line_glyphs():
    left, right, top, bottom = 0, CELL_W, 0, CELL_H
    cx, cy = CELL_W / 2, CELL_H / 2
    a, b = cx - DOUBLE_DX, cx + DOUBLE_DX  # the two lines of a double vertical
    c, e = cy - DOUBLE_DY, cy + DOUBLE_DY  # the two lines of a double horizontal
    return {
        "─": [[(left, cy), (right, cy)]],
        "│": [[(cx, top), (cx, bottom)]],
        "┌": [[(right, cy), (cx, cy), (cx, bottom)]],
        "┐": [[(left, cy), (cx, cy), (cx, bottom)]],
        "└": [[(cx, top), (cx, cy), (right, cy)]],
        "┘": [[(cx, top), (cx, cy), (left, cy)]],
        "├": [[(cx, top), (cx, bottom)], [(cx, cy), (right, cy)]],
        "┤": [[(cx, top), (cx, bottom)], [(cx, cy), (left, cy)]],
        "┬": [[(left, cy), (right, cy)], [(cx, cy), (cx, bottom)]],
        "┴": [[(left, cy), (right, cy)], [(cx, cy), (cx, top)]],
        "┼": [[(left, cy), (right, cy)], [(cx, top), (cx, bottom)]],
        "═": [[(left, c), (right, c)], [(left, e), (right, e)]],
        "║": [[(a, top), (a, bottom)], [(b, top), (b, bottom)]],
        "╔": [[(right, c), (a, c), (a, bottom)], [(right, e), (b, e), (b, bottom)]],
        "╗": [[(left, c), (b, c), (b, bottom)], [(left, e), (a, e), (a, bottom)]],
        "╚": [[(a, top), (a, e), (right, e)], [(b, top), (b, c), (right, c)]],
        "╝": [[(b, top), (b, e), (left, e)], [(a, top), (a, c), (left, c)]],
        "╠": [[(a, top), (a, bottom)], [(b, top), (b, c), (right, c)], [(b, bottom), (b, e), (right, e)]],
        "╣": [[(b, top), (b, bottom)], [(a, top), (a, c), (left, c)], [(a, bottom), (a, e), (left, e)]],
    }


# Block glyphs: (x, y, width, height) in cells, and an opacity.
BLOCKS = {
    "█": (0, 0, 1, 1, 1.0),
    "▀": (0, 0, 1, 0.5, 1.0),
    "▄": (0, 0.5, 1, 0.5, 1.0),
    "▌": (0, 0, 0.5, 1, 1.0),
    "▐": (0.5, 0, 0.5, 1, 1.0),
    "░": (0, 0, 1, 1, 0.25),
    "▒": (0, 0, 1, 1, 0.5),
    "▓": (0, 0, 1, 1, 0.75),
}


def number(value):
    return ("%.2f" % value).rstrip("0").rstrip(".")


def render_svg(screen, title):
    rows = len(screen)
    columns = len(screen[0]) if rows else 0
    width, height = columns * CELL_W, rows * CELL_H
    lines_of = line_glyphs()
    out = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
        % (width, height, width, height),
    ]
    if title:
        out.append("<title>%s</title>" % escape(title))
    out.append('<rect width="%d" height="%d" fill="%s"/>' % (width, height, PALETTE[DEFAULT_BG]))

    # Backgrounds, one rectangle per run of a colour within a row.
    out.append('<g shape-rendering="crispEdges">')
    for row, cells in enumerate(screen):
        column = 0
        while column < columns:
            bg = cells[column][2]
            end = column
            while end < columns and cells[end][2] == bg:
                end += 1
            if bg != DEFAULT_BG:
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                           % (column * CELL_W, row * CELL_H, (end - column) * CELL_W, CELL_H, PALETTE[bg]))
            column = end
    # Blocks.
    for row, cells in enumerate(screen):
        for column, (ch, fg, _) in enumerate(cells):
            if ch in BLOCKS:
                x, y, w, h, opacity = BLOCKS[ch]
                extra = '' if opacity == 1.0 else ' fill-opacity="%s"' % number(opacity)
                out.append('<rect x="%s" y="%s" width="%s" height="%s" fill="%s"%s/>'
                           % (number((column + x) * CELL_W), number((row + y) * CELL_H),
                              number(w * CELL_W), number(h * CELL_H), PALETTE[fg], extra))
    out.append("</g>")

    # Frame lines.
    out.append('<g fill="none" stroke-width="%s" stroke-linecap="square">' % number(STROKE))
    for row, cells in enumerate(screen):
        for column, (ch, fg, _) in enumerate(cells):
            for polyline in lines_of.get(ch, []):
                points = " ".join("%s,%s" % (number(column * CELL_W + x), number(row * CELL_H + y))
                                  for x, y in polyline)
                out.append('<polyline points="%s" stroke="%s"/>' % (points, PALETTE[fg]))
    out.append("</g>")

    # Text, one element per run of a colour, stretched over its cells.
    out.append('<g font-family="DejaVu Sans Mono, Consolas, Menlo, monospace" font-size="%d" '
               'xml:space="preserve">' % FONT_SIZE)
    for row, cells in enumerate(screen):
        column = 0
        while column < columns:
            ch, fg, _ = cells[column]
            if ch == " " or ch in BLOCKS or ch in lines_of:
                column += 1
                continue
            end = column
            while end < columns:
                nch, nfg, _ = cells[end]
                if nch in BLOCKS or nch in lines_of or (nch != " " and nfg != fg):
                    break
                end += 1
            text = "".join(cell[0] for cell in cells[column:end]).rstrip(" ")
            out.append('<text x="%d" y="%d" fill="%s" textLength="%d" lengthAdjust="spacingAndGlyphs">%s</text>'
                       % (column * CELL_W, row * CELL_H + BASELINE, PALETTE[fg], len(text) * CELL_W,
                          escape(text)))
            column += len(text)
    out.append("</g>")
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("capture")
    parser.add_argument("output")
    parser.add_argument("--columns", type=int, default=80)
    parser.add_argument("--rows", type=int, default=25)
    parser.add_argument("--title", default="")
    args = parser.parse_args(argv)
    with open(args.capture, encoding="utf-8", errors="replace") as handle:
        screen = parse_capture(handle.read(), args.columns, args.rows)
    with open(args.output, "w", encoding="utf-8") as handle:
        handle.write(render_svg(screen, args.title))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
