#!/usr/bin/env python3
"""The README's pictures, taken from the real program: runs vela from a guide folder in a
private tmux server at 80x25 (the terminal tests' harness), captures the main menu and the first
hotels page with their colours, and writes each as an SVG of the 80x25 cells: the glyphs as
UTF-8 text on a monospace grid, the PC colours in the VGA palette, the cursor as a bar.

tmux's capture leaves out the cells erased at a line's end, and with them their background, so
the guide runs here on a terminal entry of its own: xterm-256color without `bce`. Erases then
fill in the default background only, and the guide writes every coloured blank itself, which
the capture shows. The cells are the same on every terminal; only the bytes differ.

    python3 doc/make_pictures.py build/guide          # writes doc/main-menu.svg, doc/hotels.svg

Never touches the user's tmux server; needs tmux, infocmp and tic (ncurses-bin), nothing beyond
Python's standard library.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import kestrova_tmux as kt  # noqa: E402

CELL_WIDTH = 9
CELL_HEIGHT = 18
FONT_SIZE = 15
BASELINE = 14  # from the top of a cell
FONT = "'DejaVu Sans Mono','Liberation Mono',Consolas,Menlo,monospace"
DEFAULT_FG, DEFAULT_BG = 7, 0


def colour(value, default):
    """An SVG colour for a cell colour: a PC colour 0-15 in the VGA palette, the terminal's
    default as the PC default, a 24-bit colour as it is."""
    if isinstance(value, str) and value.startswith("rgb("):
        return value
    if not isinstance(value, int):
        value = default
    return "#%02x%02x%02x" % kt.VGA_PALETTE[value]


def cell_colours(cell):
    fg = colour(cell.fg, DEFAULT_FG)
    bg = colour(cell.bg, DEFAULT_BG)
    return (bg, fg) if cell.reverse else (fg, bg)


def runs(keys):
    """(start column 0-based, length, key) of the stretches of cells with one key."""
    start = 0
    for i in range(1, len(keys) + 1):
        if i == len(keys) or keys[i] != keys[start]:
            yield start, i - start, keys[start]
            start = i


def text_keys(row):
    """The key of each cell's text run: its foreground and blink. A blank shows no foreground,
    so it joins the run before it, whatever colours the terminal keeps for it (a cell the
    guide moved over by a tab has the default ones)."""
    keys = []
    for cell in row:
        key = (cell_colours(cell)[0], cell.blink)
        if cell.char == " " and keys:
            key = keys[-1]
        keys.append(key)
    return keys


def svg(screen, title):
    """The screen as an SVG document."""
    width, height = screen.width * CELL_WIDTH, screen.height * CELL_HEIGHT
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'viewBox="0 0 %d %d" role="img">' % (width, height, width, height),
           "<title>%s</title>" % escape(title),
           "<style>text{font-family:%s;font-size:%dpx;white-space:pre}"
           ".blink{animation:blink 1s steps(1) infinite}"
           "@keyframes blink{50%%{opacity:0}}</style>" % (FONT, FONT_SIZE),
           '<rect width="%d" height="%d" fill="%s"/>' % (width, height,
                                                        colour(None, DEFAULT_BG))]
    for r, row in enumerate(screen.rows):
        y = r * CELL_HEIGHT
        for start, length, bg in runs([cell_colours(c)[1] for c in row]):
            if bg != colour(None, DEFAULT_BG):
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' % (
                    start * CELL_WIDTH, y, length * CELL_WIDTH, CELL_HEIGHT, bg))
        for start, length, (fg, blink) in runs(text_keys(row)):
            text = "".join(c.char for c in row[start:start + length])
            if not text.strip():
                continue
            # Only the glyphs from the first to the last non-blank are drawn, so that a
            # renderer's handling of blanks at the ends of a text cannot move them.
            start += len(text) - len(text.lstrip(" "))
            text = text.strip(" ")
            length = len(text)
            # textLength pins every run to the grid whatever the font's advance.
            out.append('<text x="%d" y="%d" fill="%s" textLength="%d" '
                       'lengthAdjust="spacingAndGlyphs" xml:space="preserve"%s>%s</text>' % (
                           start * CELL_WIDTH, y + BASELINE, fg, length * CELL_WIDTH,
                           ' class="blink"' if blink else "", escape(text)))
    if screen.cursor_visible:
        row, column = screen.cursor
        if row <= screen.height and column <= screen.width:
            fg, bg = cell_colours(screen.cell(row, column))
            if fg == bg:  # a cell cleared in one colour: show the cursor as the terminal would
                fg = colour(None, DEFAULT_FG)
            out.append('<rect class="blink" x="%d" y="%d" width="%d" height="2" fill="%s"/>' % (
                (column - 1) * CELL_WIDTH, row * CELL_HEIGHT - 3, CELL_WIDTH, fg))
    out.append("</svg>")
    return "\n".join(out) + "\n"


PICTURE_TERM = "kestrova-picture"


def make_entry(folder):
    """Compiles into `folder` (a TERMINFO) the entry PICTURE_TERM: xterm-256color without bce."""
    source = subprocess.run(["infocmp", "-x", "xterm-256color"], capture_output=True, text=True,
                            check=True).stdout
    text = "\n".join(line for line in source.splitlines() if not line.startswith("#"))
    text = re.sub(r"^[^,\n]*,", PICTURE_TERM + "|xterm-256color without bce,", text, count=1)
    text = re.sub(r"(?<=[\s,])bce,\s*", "", text)
    path = os.path.join(folder, "picture.src")
    with open(path, "w") as f:
        f.write(text + "\n")
    subprocess.run(["tic", "-x", "-o", folder, path], check=True, capture_output=True)


def write(path, screen, title):
    with open(path, "w", encoding="utf-8") as f:
        f.write(svg(screen, title))
    print("wrote %s" % path)


def take_pictures(vela, guide, out, env):
    """Writes the main menu and the first hotels page, as vela draws them, into `out`."""
    with kt.Session([vela], cwd=guide, env=env) as session:
        menu = session.wait_for(lambda s: s.cursor == (21, 51) and "Make Selection" in s.text(21),
                                "the main menu")
        write(os.path.join(out, "main-menu.svg"), menu, "Kestrova: the main menu")
        session.type("5")
        session.keys("Enter")
        hotels = session.wait_for(lambda s: "HOTELS" in s.text(2) and
                                  s.contains("Press any key to continue . . ."), "the hotels page")
        write(os.path.join(out, "hotels.svg"), hotels,
              "Kestrova: the first page of the hotels")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("guide", nargs="?", default=os.path.join("build", "guide"),
                        help="the folder with vela, velb and the data files (build/guide)")
    parser.add_argument("--out", default=HERE, help="where the SVGs go (doc/)")
    args = parser.parse_args()
    guide = os.path.abspath(args.guide)
    vela = kt.program(os.path.join(guide, "vela"))
    with tempfile.TemporaryDirectory(prefix="kestrova-pictures-") as entries:
        make_entry(entries)
        take_pictures(vela, guide, args.out, {"TERM": PICTURE_TERM, "TERMINFO": entries})
    return 0


if __name__ == "__main__":
    sys.exit(main())
