#!/usr/bin/env python3
"""Whole-process figures of the guide: a scripted tour of every listing and page through a
pseudo-terminal of 80 by 25, and the table of all figures with their targets.

  tour.py run --guide BUILD/guide [--out tour.json]    the tour, its figures as JSON
  tour.py table --tour tour.json [BENCH.json ...]      the table (Google Benchmark JSON too)

The tour starts the real `vela` in its folder (TERM=xterm-256color, LANG=C.UTF-8, COMSPEC
unset, so the key waits are the guide's own), plays the terminal's part (it keeps the screen
and answers the cursor position request) and types as a user would: every main-menu listing,
both theatre listings, the three transport choices, the museums (the hand-off to `velb` and
back), then the exit menu. It waits for each frame (the output quiet for a while and the
screen in the state the step leads to), and gives up with a message on a hang.

It runs once as it is, for the bytes, the read() chunks, the time to the first frame and the
resident memory; once under strace, for the exact count of write calls and what lies between
them; once as xterm itself (XTERM_VERSION set) with the tab stops it is asked for reported, so
that the guide sets stops of its own (elsewhere it uses none: it cannot give back stops it does
not know); and once without REP. Measures only: the targets are printed next to the figures,
never asserted.
"""

import argparse
import fcntl
import json
import os
import re
import select
import shutil
import subprocess
import signal
import struct
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80

# What the encoder sends to forget whatever the terminal had: autowrap off, cursor shown, the
# whole-screen scroll region, colours reset (a clear follows). A frame holding it is a full
# repaint.
CLEAR_SEQUENCE = b"\x1b[?7l\x1b[?25h\x1b[r\x1b[0m"
# Writes that are no frame: the cursor position request at start, and the terminal's modes
# given back at every way out (the hand-off included).
CURSOR_REQUEST = b"\x1b[6n"
# The tab stop request (DECTABSR), asked of xterm itself at start, ahead of the position.
TAB_STOP_REQUEST = b"\x1b[2$w"
# The keypad's transmit mode (xterm-256color's smkx), sent with the first write after the
# terminal is taken.
KEYPAD_TRANSMIT = b"\x1b[?1h\x1b="
# The reset of the mouse and paste modes, at the head of a program's first write (the start-up
# query) before the keypad's mode.
MODES_RESET = b"\x1b[?9;1000;1002;1003;1005;1006;1015;2004l"
# The first request of a program also probes for REP: a glyph and its repeats between two
# requests, then blanked, inside a cursor save and restore.
PROBE_PATTERN = re.compile(
    rb"\x1b7(?:\x1b\[\?7l)?\x1b\[6n-\x1b\[\d*b\x1b\[6n\x1b8 +\x1b8(?:\x1b\[\?7h)?")
# The restore: autowrap on, and the rest only where it undoes something: the colours where
# the last pen is not the default (and a clear after them where the screen shows nothing but
# blanks in the guide's colours, so that it is left in the terminal's own), the cursor shown where no full frame has shown it, the tab
# stops the terminal reported where the guide set stops of its own, the keypad where transmit
# mode was sent.
RESTORE_PATTERN = re.compile(
    rb"\x1b\[\?7h(?:\x1b\[0m(?:\x1b\[2J)?)?(?:\x1b\[\d* q)?(?:\x1b\[\?12l)?(?:\x1b\[\?25h)?"
    rb"(?:\x1b7\x1b\[3g\r(?:\x1b\[\d*C\x1bH)*\x1b8)?"
    rb"(?:\x1b\[\?1l\x1b>)?")
CONTROL_PATTERN = re.compile(re.escape(MODES_RESET) + rb"|" + re.escape(KEYPAD_TRANSMIT) + rb"|" +
                             PROBE_PATTERN.pattern + rb"|" +
                             re.escape(TAB_STOP_REQUEST) + rb"|" +
                             re.escape(CURSOR_REQUEST) + rb"|" + RESTORE_PATTERN.pattern)
# The cursor shape the encoder sets in every full frame (the PC's underline), and any shape.
NORMAL_CURSOR = b"\x1b[3 q"
CURSOR_SHAPE = re.compile(rb"\x1b\[\d* q")

PAGE_REQUEST = "Press any key to continue . . ."
PAGE_KEY = b" "
ENTER = b"\r"

# The targets of the figures.
TARGET_WRITES_PER_FRAME = 1
TARGET_TYPED_BYTES = 16
TARGET_PAGE_SLACK = 1.10
TARGET_RESIDENT_KIB = 8 * 1024
# Side by side, on the whole tour: ours against the model's bound and against ncurses; with REP
# not used, against the bound alone; a typed character on average.
TARGET_BOUND_RATIO = 0.85
TARGET_NCURSES_RATIO = 0.6
TARGET_NO_REP_BOUND_RATIO = 1.00
TARGET_TYPED_MEAN = 11
# Benchmarks with a target of time, in nanoseconds: a file of 4 GiB of NULs gives its error
# within a second, in the guide and in the checker (each reads its first field only).
BENCH_TIME_TARGETS_NS = {
    "DataChannel_FirstFieldOf4GiBOfNuls_Memory": 1e9,
    "DataCheck_HotelsWith4GiBOfNuls_Memory": 1e9,
}

# The tour: what is typed at the main menu, then at the sub-menu it opens (if any).
TOUR = [
    ("restaurants", "2", None),
    ("parks and beaches", "4", None),
    ("hotels", "5", None),
    ("nightclubs", "6", None),
    ("sightseeing", "7", None),
    ("notable stores", "8", None),
    ("neighborhoods", "9", None),
    ("sports arenas", "11", None),
    ("landmarks", "12", None),
    ("zoos and aquariums", "13", None),
    ("Broadway", "1", "1"),
    ("Off-Broadway", "1", "2"),
    ("airports", "10", "1"),
    ("commuter rail", "10", "2"),
    ("bus services", "10", "3"),
    ("museums (velb and back)", "3", None),
]
MAX_PAGES = 60


class TourFailure(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# The terminal: the part of an xterm that the guide's output uses.

class Screen:
    """25x80 cells of (glyph, pen), the cursor and the current pen; a pen is (foreground,
    background, bold, blink, reverse) with None for a default colour. It understands cursor
    moves (CUP, CUU, CUD, CUF, CUB, CHA, VPA, CR, LF, BS, RI, HT), the tab stops (HTS, TBC; every
    8 columns at first), SGR, ED 2, EL, ECH, REP (unless rep is off: a terminal without it),
    DECSTBM, DECSCUSR, DECSET and DECRST 7 and 25, DECSC and DECRC, BEL and UTF-8; the keypad and cursor-blink modes (?1, ?12, ESC =, ESC >) change
    nothing on it; the tab stop request (DECTABSR) is answered with the stops as xterm does,
    where `tab_reports` says so; anything else is counted as unknown. Erases fill in the
    current background."""

    DEFAULT = (None, None, False, False, False)

    def __init__(self, rep=True, tab_reports=False):
        self.rep = rep
        self.tab_reports = tab_reports
        self.cells = [[(" ", self.DEFAULT) for _ in range(COLUMNS)] for _ in range(ROWS)]
        self.row, self.column = 1, 1
        self.sgr = self.DEFAULT
        self.last_glyph = None
        self.top, self.bottom = 1, ROWS
        self.autowrap = True
        self.wrap_pending = False
        self.bells = 0
        self.replies = []
        self.unknown = {}
        self.saved = (1, 1, self.DEFAULT)
        self.tabs = set(range(9, COLUMNS + 1, 8))
        self._state = "ground"
        self._sequence = bytearray()
        self._utf8 = bytearray()
        self._utf8_left = 0

    def snapshot(self):
        return ([list(row) for row in self.cells], (self.row, self.column), self.sgr)

    def text(self, row):
        return "".join(glyph for glyph, _ in self.cells[row - 1])

    def all_text(self):
        return "\n".join(self.text(r) for r in range(1, ROWS + 1))

    def _note(self, what):
        self.unknown[what] = self.unknown.get(what, 0) + 1

    def feed(self, data):
        for byte in data:
            self._byte(byte)

    def _byte(self, b):
        if self._state == "escape":
            if b == 0x5B:
                self._state = "csi"
                self._sequence = bytearray()
            elif b == 0x4D:  # reverse line feed
                self._state = "ground"
                self.wrap_pending = False
                if self.row == self.top:
                    self._scroll(-1)
                elif self.row > 1:
                    self.row -= 1
            else:
                self._state = "ground"
                if b == 0x48:
                    self.tabs.add(self.column)
                elif b == 0x37:
                    self.saved = (self.row, self.column, self.sgr)
                elif b == 0x38:
                    self.row, self.column, self.sgr = self.saved
                    self.wrap_pending = False
                elif b not in (0x3D, 0x3E):
                    self._note("ESC %c" % b)
            return
        if self._state == "csi":
            if 0x40 <= b <= 0x7E:
                self._state = "ground"
                self._csi(bytes(self._sequence), chr(b))
            else:
                self._sequence.append(b)
            return
        if self._utf8_left:
            if b & 0xC0 == 0x80:
                self._utf8.append(b)
                self._utf8_left -= 1
                if not self._utf8_left:
                    self._glyph(self._utf8.decode("utf-8", "replace"))
                return
            self._utf8_left = 0
            self._note("broken UTF-8")
        if b == 0x1B:
            self._state = "escape"
        elif b == 0x07:
            self.bells += 1
        elif b == 0x0D:
            self.column, self.wrap_pending = 1, False
        elif b == 0x0A:
            self.wrap_pending = False
            if self.row == self.bottom:
                self._scroll(1)
            elif self.row < ROWS:
                self.row += 1
        elif b == 0x08:
            self.column, self.wrap_pending = max(1, self.column - 1), False
        elif b == 0x09:
            ahead = [stop for stop in self.tabs if stop > self.column]
            self.column, self.wrap_pending = min(ahead, default=COLUMNS), False
        elif b < 0x20 or b == 0x7F:
            self._note("control byte %d" % b)
        elif b < 0x80:
            self._glyph(chr(b))
        else:
            lead = (1 if b & 0xE0 == 0xC0 else 2 if b & 0xF0 == 0xE0 else
                    3 if b & 0xF8 == 0xF0 else 0)
            if not lead:
                self._note("broken UTF-8")
                return
            self._utf8 = bytearray([b])
            self._utf8_left = lead

    def _glyph(self, glyph):
        if self.wrap_pending and self.autowrap:
            self.column, self.wrap_pending = 1, False
            if self.row < ROWS:
                self.row += 1
        self.cells[self.row - 1][self.column - 1] = (glyph, self.sgr)
        self.last_glyph = glyph
        if self.column < COLUMNS:
            self.column += 1
        else:
            self.wrap_pending = self.autowrap

    def _csi(self, body, final):
        text = body.decode("latin-1")
        private = text.startswith("?")
        intermediate = text.endswith(" ")
        numbers = [int(p) if p.isdigit() else 0
                   for p in text.strip("? ").split(";")] if text.strip("? ") else []
        first = numbers[0] if numbers and numbers[0] else 1
        self.wrap_pending = self.wrap_pending and final == "m"
        if private and final in "hl":
            for mode in numbers:
                if mode == 7:
                    self.autowrap = final == "h"
                elif mode not in (1, 12, 25):
                    self._note("mode ?%d" % mode)
        elif intermediate and final == "q":
            pass  # the cursor's shape: nothing on the screen changes
        elif final == "m":
            self.sgr = apply_sgr(self.sgr, numbers if text else [0])
        elif final in "Hf":
            row = numbers[0] if numbers and numbers[0] else 1
            column = numbers[1] if len(numbers) > 1 and numbers[1] else 1
            self.row, self.column = min(row, ROWS), min(column, COLUMNS)
        elif final == "A":
            self.row = max(1, self.row - first)
        elif final == "B":
            self.row = min(ROWS, self.row + first)
        elif final == "C":
            self.column = min(COLUMNS, self.column + first)
        elif final == "D":
            self.column = max(1, self.column - first)
        elif final == "J" and numbers == [2]:
            self.cells = [[(" ", self._erased()) for _ in range(COLUMNS)] for _ in range(ROWS)]
        elif final == "K" and not numbers:
            for c in range(self.column - 1, COLUMNS):
                self.cells[self.row - 1][c] = (" ", self._erased())
        elif final == "X":
            for c in range(self.column - 1, min(COLUMNS, self.column - 1 + first)):
                self.cells[self.row - 1][c] = (" ", self._erased())
        elif final == "b" and self.rep and self.last_glyph is not None:
            for _ in range(first):
                self._glyph(self.last_glyph)
        elif final == "g" and numbers in ([], [0], [3]):
            if numbers == [3]:
                self.tabs.clear()
            else:
                self.tabs.discard(self.column)
        elif final == "G":
            self.column = min(COLUMNS, first)
        elif final == "d":
            self.row = min(ROWS, first)
        elif final == "r":
            self.top = numbers[0] if numbers and numbers[0] else 1
            self.bottom = numbers[1] if len(numbers) > 1 and numbers[1] else ROWS
            self.row, self.column = 1, 1
        elif final == "w" and text == "2$":
            if self.tab_reports:
                stops = "/".join(str(stop) for stop in sorted(self.tabs))
                self.replies.append(b"\x1bP2$u" + stops.encode() + b"\x1b\\")
        elif final == "n" and numbers == [6]:
            self.replies.append(b"\x1b[%d;%dR" % (self.row, self.column))
        else:
            self._note("CSI %s%s" % (text, final))

    def _erased(self):
        return (None, self.sgr[1], False, False, False)

    def _scroll(self, by):
        """The scroll region's rows move up by `by` (down when negative); the rows brought in
        are erased in the current background."""
        region = self.cells[self.top - 1:self.bottom]
        blank = [(" ", self._erased()) for _ in range(COLUMNS)]
        if by > 0:
            region = region[by:] + [list(blank) for _ in range(by)]
        else:
            region = [list(blank) for _ in range(-by)] + region[:by]
        self.cells[self.top - 1:self.bottom] = region


def apply_sgr(pen, numbers):
    """The pen after an SGR with these parameters."""
    fg, bg, bold, blink, reverse = pen
    i = 0
    while i < len(numbers):
        v = numbers[i]
        if v == 0:
            fg, bg, bold, blink, reverse = Screen.DEFAULT
        elif v in (1, 22):
            bold = v == 1
        elif v in (5, 25):
            blink = v == 5
        elif v in (7, 27):
            reverse = v == 7
        elif 30 <= v <= 37 or 90 <= v <= 97:
            fg = v - 30 if v < 90 else v - 90 + 8
        elif 40 <= v <= 47 or 100 <= v <= 107:
            bg = v - 40 if v < 100 else v - 100 + 8
        elif v == 39:
            fg = None
        elif v == 49:
            bg = None
        elif v in (38, 48):
            rest = numbers[i + 1:]
            if rest[:1] == [5] and len(rest) >= 2:
                colour, used = rest[1], 2
            elif rest[:1] == [2] and len(rest) >= 4:
                colour, used = ("rgb",) + tuple(rest[1:4]), 4
            else:
                colour, used = "unknown", len(rest)
            if v == 38:
                fg = colour
            else:
                bg = colour
            i += used
        i += 1
    return (fg, bg, bold, blink, reverse)


# ---------------------------------------------------------------------------------------------
# What a frame costs, and what it needs.

def colour_parameter(colour, base):
    """The SGR parameter of a colour: base 30 for the foreground, 40 for the background."""
    if colour is None or colour == "unknown":
        return str(base + 9)
    if isinstance(colour, tuple):
        return "%d;2;%d;%d;%d" % ((base + 8,) + colour[1:])
    if colour < 8:
        return str(base + colour)
    if colour < 16:
        return str(base + 60 + colour - 8)
    return "%d;5;%d" % (base + 8, colour)


def sgr_cost(old, new):
    """An SGR from pen old to pen new: the shorter of the change alone (ESC[30m, ESC[44m,
    ESC[25m, ...) and the reset form with only the non-default parts."""
    if old == new:
        return 0
    fg, bg, bold, blink, reverse = new
    parts = [colour_parameter(fg, 30)] if fg is not None else []
    parts += [colour_parameter(bg, 40)] if bg is not None else []
    parts += ["1"] * bold + ["5"] * blink + ["7"] * reverse
    reset = 3 + (len(";".join(["0"] + parts)) if parts else 0)
    if old is None:
        return reset
    change = []
    if old[0] != fg:
        change.append(colour_parameter(fg, 30))
    if old[1] != bg:
        change.append(colour_parameter(bg, 40))
    for i, on, off in ((2, "1", "22"), (3, "5", "25"), (4, "7", "27")):
        if old[i] != new[i]:
            change.append(on if new[i] else off)
    return min(reset, 3 + len(";".join(change)))


def cup(row, column):
    if row == 1 and column == 1:
        return 3
    if column == 1:
        return 3 + len(str(row))
    return 4 + len(str(row)) + len(str(column))


def relative(n):
    """ESC [ n and the letter; a count of 1 is left out."""
    return 3 + (0 if n == 1 else len(str(n)))


def move_cost(from_row, from_column, row, column, rewrite=None):
    """The shortest of the model's moves: an absolute position (ESC[H, ESC[rH, ESC[r;cH); or
    line feeds, ESC[nB/ESC[nA or ESC[nd, then a carriage return (and ESC[nC), ESC[nC/ESC[nD,
    ESC[nG or the rewrite of the cells in between (its cost given). from_column None: the
    column is not known."""
    if from_row == row and from_column == column:
        return 0
    best = cup(row, column)
    if from_row is None:
        return best
    rows = row - from_row
    vertical = 0
    if rows:
        vertical = min(rows, relative(rows)) if rows > 0 else relative(-rows)
        vertical = min(vertical, relative(row))  # ESC [ row d
    horizontal = min(1 + (relative(column - 1) if column > 1 else 0), relative(column))
    if from_column is not None:
        distance = column - from_column
        if distance == 0:
            horizontal = 0
        else:
            horizontal = min(horizontal, relative(abs(distance)))
            if distance > 0 and rewrite is not None:
                horizontal = min(horizontal, rewrite)
    return min(best, vertical + horizontal)


def is_blank(cell):
    glyph, pen = cell
    return glyph == " " and not pen[4]


def looks_same(old, new):
    """A blank (a space without reverse) shows only its background; all else must match."""
    return old == new or (is_blank(old) and is_blank(new) and old[1][1] == new[1][1])


def blank_pen(pen, background):
    return (pen[0], background, pen[2], pen[3], False)


def model_pass(old, row, column, pen, new, cursor):
    """What the model's encoder sends to take the screen old (cursor, pen) to new."""
    cost = 0
    for r in range(ROWS):
        c = 0
        while c < COLUMNS:
            if looks_same(old[r][c], new[r][c]):
                c += 1
                continue
            rewrite = None
            if row == r + 1 and column is not None and column <= c:
                rewrite = 0
                for k in range(column - 1, c):
                    cell = new[r][k]
                    if not (cell[1] == pen or (is_blank(cell) and not pen[4]
                                               and pen[1] == cell[1][1])):
                        rewrite = None
                        break
                    rewrite += len(cell[0].encode("utf-8"))
            cost += move_cost(row, column, r + 1, c + 1, rewrite)
            row, column = r + 1, c + 1
            glyph, wanted = new[r][c]
            if is_blank(new[r][c]):
                background = wanted[1]
                erase_pen = blank_pen(pen, background)
                run_end, last_dirty = c, c
                while run_end + 1 < COLUMNS and is_blank(new[r][run_end + 1]) \
                        and new[r][run_end + 1][1][1] == background:
                    run_end += 1
                    if not looks_same(old[r][run_end], new[r][run_end]):
                        last_dirty = run_end
                n = last_dirty - c + 1
                setting = sgr_cost(pen, erase_pen)
                if run_end == COLUMNS - 1 and 3 < n:
                    cost += setting + 3  # ESC [ K
                    pen = erase_pen
                    c = COLUMNS
                    continue
                if relative(n) < n:
                    cost += setting + relative(n)  # ESC [ n X
                    pen = erase_pen
                    c += n
                    continue
                cost += setting + 1
                pen = erase_pen
            else:
                cost += sgr_cost(pen, wanted) + len(glyph.encode("utf-8"))
                pen = wanted
            column = min(c + 2, COLUMNS)
            c += 1
    return cost + move_cost(row, column, *cursor)


def bound_cost(before, after):
    """The model's bound for a frame: the cells that look changed, the cheapest moves, erases
    in the current background, SGR only where the next written cell needs other colours, the
    final cursor move; or a clear first (ESC[2J) for a frame that is mostly a clear."""
    old, (row, column), pen = before
    new, cursor, _ = after
    best = model_pass(old, row, column, pen, new, cursor)
    backgrounds = {}
    for line in new:
        for cell in line:
            if is_blank(cell):
                backgrounds[cell[1][1]] = backgrounds.get(cell[1][1], 0) + 1
    if backgrounds:
        background, count = max(backgrounds.items(), key=lambda item: item[1])
        if count * 2 >= ROWS * COLUMNS:
            erase_pen = blank_pen(pen, background)
            cleared = [[(" ", (None, background, False, False, False))] * COLUMNS
                       for _ in range(ROWS)]
            best = min(best, sgr_cost(pen, erase_pen) + 4
                       + model_pass(cleared, row, column, erase_pen, new, cursor))
    changed = sum(1 for r in range(ROWS) for c in range(COLUMNS)
                  if not looks_same(old[r][c], new[r][c]))
    return best, changed


def full_repaint_cost(after):
    """What repainting all 2000 cells costs: the reset and clear, every cell with an SGR where
    the colours change, a line feed and a carriage return between rows, the cursor move and
    the cursor shape."""
    cells, cursor, _ = after
    cost = len(CLEAR_SEQUENCE) + 4 + 3 + 2 * (ROWS - 1) + len(NORMAL_CURSOR)
    pen = Screen.DEFAULT
    for row in cells:
        for glyph, wanted in row:
            cost += sgr_cost(pen, wanted) + len(glyph.encode("utf-8"))
            pen = wanted
    return cost + move_cost(ROWS, None, *cursor)


def analyse(stream, ends, rep=True, afters=None):
    """Replays the stream through a fresh screen and gives, for each segment (ending at each
    offset of `ends`), its bytes, the bytes that are no frame, the changed cells, the model's
    bound for it, and what a full repaint of the screen it leaves would cost. The screen after
    each segment is added to `afters` when given."""
    screen = Screen(rep)
    results, start = [], 0
    for end in ends:
        data = bytes(stream[start:end])
        before = screen.snapshot()
        screen.feed(data)
        after = screen.snapshot()
        if afters is not None:
            afters.append(after)
        need, changed = bound_cost(before, after)
        # A cursor shape change or a bell the frame carries is needed as it is.
        frame = CONTROL_PATTERN.sub(b"", data)
        need += sum(len(m) for m in CURSOR_SHAPE.findall(frame)) + frame.count(b"\a")
        results.append({
            "bytes": len(data),
            "frame_bytes": len(frame),
            "changed_cells": changed,
            "needed_bytes": need,
            "full_repaint_bytes": full_repaint_cost(after),
            "full_repaint": CLEAR_SEQUENCE in data,
        })
        start = end
    return results, screen


# ---------------------------------------------------------------------------------------------
# The session: the program in a pseudo-terminal, and the steps typed into it.

class Session:
    def __init__(self, argv, cwd, env, quiet, step_timeout, tour_timeout, rep=True,
                 tab_reports=False):
        self.quiet, self.step_timeout = quiet, step_timeout
        self.deadline = time.monotonic() + tour_timeout
        self.screen = Screen(rep, tab_reports)
        self.stream = bytearray()
        self.chunks = 0
        self.last_chunk_time = None
        self.closed = False
        self.status = None
        self.rusage = None
        self.steps = []
        self.memory = {}

        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.started = time.monotonic()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.login_tty(slave)
                os.chdir(cwd)
                os.execve(argv[0], argv, env)
            except BaseException as error:  # the child never returns into the tour
                os.write(2, ("tour: cannot start %s: %s\n" % (argv[0], error)).encode())
            os._exit(127)
        os.close(slave)
        self.pid, self.master = pid, master

    # -- reading

    def _pump(self, timeout):
        """Reads what the program wrote within `timeout` seconds; True when something came."""
        if self.closed:
            time.sleep(timeout)
            return False
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return False
        self.last_chunk_time = time.monotonic()
        self.chunks += 1
        self.stream += data
        self.screen.feed(data)
        while self.screen.replies:
            os.write(self.master, self.screen.replies.pop(0))
        return True

    def _reap(self):
        if self.status is None:
            pid, status, rusage = os.wait4(self.pid, os.WNOHANG)
            if pid:
                self.status, self.rusage = status, rusage
        return self.status is not None

    def _fail(self, message):
        rows = [self.screen.text(r) for r in range(1, ROWS + 1)]
        while rows and not rows[-1].strip():
            rows.pop()
        raise TourFailure("%s\n  after %s; the screen shows (blank rows below left out):\n%s" % (
            message, self.steps[-1]["label"] if self.steps else "the start",
            "\n".join("  |" + row + "|" for row in rows)))

    def wait_for(self, predicate, what):
        """Reads until the output has been quiet for a while and the predicate holds."""
        started = time.monotonic()
        while True:
            quiet = not self._pump(self.quiet)
            if quiet and predicate():
                return
            now = time.monotonic()
            if quiet and self._reap() and self.closed:
                self._fail("the program ended (status %s) while waiting for %s"
                           % (describe_status(self.status), what))
            # Output that never stops is a hang as well.
            if now - started > self.step_timeout or now > self.deadline:
                self._fail("hang: no %s within %.0f s" % (what, now - started))

    def wait_for_end(self, what):
        started = time.monotonic()
        while not (self.closed and self._reap()):
            self._pump(self.quiet)
            if time.monotonic() - started > self.step_timeout:
                self._fail("hang: the program did not end after %s" % what)

    # -- the user's side

    def sample_memory(self):
        try:
            with open("/proc/%d/comm" % self.pid) as f:
                program = f.read().strip()
            with open("/proc/%d/status" % self.pid) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:
            return
        peak = int(fields.get("VmHWM", "0 kB").split()[0])
        self.memory[program] = max(self.memory.get(program, 0), peak)

    def step(self, kind, label, keys, predicate, what):
        start = len(self.stream)
        sent = time.monotonic()
        os.write(self.master, keys)
        self.wait_for(lambda: len(self.stream) > start and predicate(), what)
        self.steps.append({"kind": kind, "label": label, "start": start, "end": len(self.stream),
                           "latency_ms": 1000 * (self.last_chunk_time - sent)})
        self.sample_memory()

    def stop(self):
        if self.status is None:
            try:
                # The program leads its own session (login_tty): its group is its id.
                os.killpg(self.pid, signal.SIGTERM)
                time.sleep(0.5)
                if not self._reap():
                    os.killpg(self.pid, signal.SIGKILL)
                    os.wait4(self.pid, 0)
            except (ChildProcessError, ProcessLookupError):
                pass
        os.close(self.master)


def describe_status(status):
    if status is None:
        return "unknown"
    if os.WIFEXITED(status):
        return str(os.WEXITSTATUS(status))
    if os.WIFSIGNALED(status):
        return "signal %d" % os.WTERMSIG(status)
    return hex(status)


# ---------------------------------------------------------------------------------------------
# What the screen shows.

def at_main_menu(screen):
    return (screen.text(4)[31:52] == "      MAIN MENU      "
            and screen.text(21)[31:50] == "  Make Selection   "
            and (screen.row, screen.column) == (21, 51))


def at_page(screen):
    # The guide's own key wait writes its request at the cursor and waits behind it.
    c = screen.column - 1
    return (c >= len(PAGE_REQUEST)
            and screen.text(screen.row)[c - len(PAGE_REQUEST):c] == PAGE_REQUEST)


def at_prompt(screen, title):
    before = screen.text(screen.row)[:screen.column - 1]
    return title in screen.all_text() and before.rstrip().endswith("Make Selection")


def typed_shows(screen, typed):
    c = screen.column - 1
    return c >= len(typed) and screen.text(screen.row)[c - len(typed):c] == typed


def type_number(session, where, number):
    for i in range(1, len(number) + 1):
        session.step("typed", "%s: typed %r" % (where, number[i - 1]), number[i - 1].encode(),
                     lambda t=number[:i]: typed_shows(session.screen, t),
                     "echo of %r" % number[i - 1])


def show_pages(session, name, opening_keys, opening_label):
    """Opens a listing and turns its pages until the main menu is back."""
    screen = session.screen
    session.step("page", "%s page 1 (%s)" % (name, opening_label), opening_keys,
                 lambda: at_page(screen), "first page of %s" % name)
    session.steps[-1]["listing"] = name
    for page in range(2, MAX_PAGES + 2):
        session.step("page", "%s page %d" % (name, page), PAGE_KEY,
                     lambda: at_main_menu(screen) or at_page(screen),
                     "page %d of %s or the main menu" % (page, name))
        if at_main_menu(screen):
            session.steps[-1]["kind"] = "menu"
            session.steps[-1]["label"] = "%s: back to the main menu" % name
            return page - 1
        session.steps[-1]["listing"] = name
    session._fail("%s shows more than %d pages" % (name, MAX_PAGES))


def tour(session):
    screen = session.screen
    session.wait_for(lambda: at_main_menu(screen), "main menu at start")
    session.first_frame_ms = 1000 * (session.last_chunk_time - session.started)
    session.steps.append({"kind": "start", "label": "start: title screen and main menu",
                          "start": 0, "end": len(session.stream), "latency_ms":
                          session.first_frame_ms})
    session.sample_memory()
    listings = []
    for name, item, choice in TOUR:
        type_number(session, "main menu", item)
        if choice is None:
            pages = show_pages(session, name, ENTER, "Enter on %s" % item)
        else:
            title = "THEATER MENU" if item == "1" else "TRANSPORTATION MENU"
            session.step("menu", "sub-menu %s" % title, ENTER,
                         lambda t=title: at_prompt(screen, t), title)
            type_number(session, title, choice)
            pages = show_pages(session, name, ENTER, "Enter on %s, %s" % (item, choice))
        listings.append({"name": name, "pages": pages})
    type_number(session, "main menu", "14")
    session.step("menu", "exit menu", ENTER, lambda: at_prompt(screen, "EXIT MENU"), "exit menu")
    type_number(session, "exit menu", "1")
    start, sent = len(session.stream), time.monotonic()
    os.write(session.master, ENTER)
    session.wait_for_end("the answer 1 at the exit menu")
    session.steps.append({"kind": "end", "label": "exit menu: closing notice and end",
                          "start": start, "end": len(session.stream),
                          "latency_ms": 1000 * ((session.last_chunk_time or sent) - sent)})
    return listings


def run_tour(argv, guide, env, args, label, rep=True, tab_reports=False):
    session = Session(argv, guide, env, args.quiet_ms / 1000, args.step_timeout, args.timeout,
                      rep, tab_reports)
    try:
        listings = tour(session)
    except TourFailure as failure:
        session.stop()
        raise TourFailure("%s run: %s" % (label, failure)) from None
    except BaseException:
        session.stop()
        raise
    os.close(session.master)
    if describe_status(session.status) != "0":
        raise TourFailure("%s run: the program ended with status %s, not 0"
                          % (label, describe_status(session.status)))
    return session, listings


# ---------------------------------------------------------------------------------------------
# The write calls, from strace.

STRACE_SYSCALLS = "write,poll,ppoll,select,pselect6,nanosleep,clock_nanosleep,execve,exit_group"
# Between two of these the program is not drawing: it waits for a key or the cursor report,
# sleeps, starts another program or ends. What it writes between two of them is one frame.
BOUNDARIES = {"poll", "ppoll", "select", "pselect6", "nanosleep", "clock_nanosleep", "execve",
              "exit_group"}
CALL = re.compile(r"^(\d+)\s+(?:<\.\.\. (\w+) resumed>(.*)|(\w+)\((.*))$")
WRITE = re.compile(r'^(\d+), "((?:\\x[0-9a-f]{2})*)"(?:\.\.\.)?, \d+')
RESULT = re.compile(r"= (-?\d+)")


def parse_strace(path):
    """The terminal writes (fd 1 and 2) in order, each with its size, its first bytes and the
    number of the frame it belongs to; the stretches between boundaries make the frames."""
    writes, frame, pending = [], 0, {}
    with open(path, encoding="latin-1") as log:
        for line in log:
            m = CALL.match(line.rstrip("\n"))
            if not m:
                continue
            pid = m.group(1)
            if m.group(4):
                name, rest = m.group(4), m.group(5)
                if rest.endswith("<unfinished ...>"):
                    # Another process's call came in between; the rest follows later.
                    pending[pid] = rest[:-len("<unfinished ...>")]
                    frame += name in BOUNDARIES
                    continue
            else:
                name, rest = m.group(2), pending.pop(pid, "") + m.group(3)
                if name in BOUNDARIES:
                    continue  # counted where it started
            if name in BOUNDARIES:
                frame += 1
                continue
            if name != "write":
                continue
            w = WRITE.match(rest)
            result = RESULT.search(rest.rsplit(")", 1)[-1])
            if not w or w.group(1) not in ("1", "2") or not result or int(result.group(1)) <= 0:
                continue
            head = bytes(int(h, 16) for h in re.findall(r"\\x([0-9a-f]{2})", w.group(2)))
            writes.append({"size": int(result.group(1)), "head": head, "frame": frame})
    return writes


def is_control_write(write):
    head, size = write["head"], write["size"]
    for prefix in (MODES_RESET, KEYPAD_TRANSMIT):
        if head.startswith(prefix):
            head, size = head[len(prefix):], size - len(prefix)
    return (head == CURSOR_REQUEST and size <= len(CURSOR_REQUEST)
            or head.startswith(b"\x1b7") or head.startswith(b"\x1b[?7h"))


def attach_writes(session, writes):
    """Puts each write into the step whose bytes it carried and counts the frames."""
    total = sum(w["size"] for w in writes)
    offset, index = 0, 0
    for w in writes:
        w["start"] = offset
        offset += w["size"]
    for step in session.steps:
        step["writes"] = 0
        step["frame_writes"] = 0
        frames = {}
        while index < len(writes) and writes[index]["start"] < step["end"]:
            w = writes[index]
            step["writes"] += 1
            if not is_control_write(w):
                step["frame_writes"] += 1
                frames[w["frame"]] = frames.get(w["frame"], 0) + 1
            index += 1
        step["frames"] = len(frames)
        step["most_writes_in_a_frame"] = max(frames.values(), default=0)
    return total == len(session.stream)


def frame_figures(session, writes):
    """Per frame (the content writes between two boundaries): its bytes, what its changed
    cells need and what a full repaint of it would cost."""
    ends, kinds, offset, last = [], [], 0, None
    for w in writes:
        offset += w["size"]
        key = ("control", id(w)) if is_control_write(w) else ("frame", w["frame"])
        if key == last:
            ends[-1] = offset
        else:
            ends.append(offset)
            kinds.append(key[0])
        last = key
    results, _ = analyse(session.stream, ends)
    return [r for r, kind in zip(results, kinds) if kind == "frame"]


# ---------------------------------------------------------------------------------------------
# The figures.

def summarise(plain, traced, listings, writes_exact, frames):
    steps = plain.steps
    results, screen = analyse(plain.stream, [s["end"] for s in steps])
    for step, result in zip(steps, results):
        step.update(result)
    if traced is not None:
        for step, other in zip(steps, traced.steps):
            for key in ("writes", "frame_writes", "frames", "most_writes_in_a_frame"):
                step[key] = other.get(key)
    pages = [s for s in steps if s["kind"] == "page"]
    typed = [s for s in steps if s["kind"] == "typed"]
    incremental = [s for s in pages if not s["full_repaint"]]
    for s in steps:
        s["need_ratio"] = s["frame_bytes"] / s["needed_bytes"] if s["needed_bytes"] else None
    worst_page = max(incremental, key=lambda s: s["need_ratio"] or 0, default=None)
    all_frames = frames if frames is not None else [
        s for s in steps if s["frame_bytes"] > 0]
    summary = {
        "listings": listings,
        "pages": len(pages),
        "typed_characters": len(typed),
        "steps": len(steps),
        "total_bytes": len(plain.stream),
        "read_chunks": plain.chunks,
        "frame_bytes": sum(s["frame_bytes"] for s in steps),
        "full_repaint_bytes": sum(f["full_repaint_bytes"] for f in all_frames),
        "frames_counted_by": "strace" if frames is not None else "steps (no strace)",
        "frames": len(all_frames),
        "first_frame_ms": plain.first_frame_ms,
        "resident_peak_kib": plain.memory,
        # Not a figure of the guide: the child's maxrss includes the forked Python before exec.
        "rusage_maxrss_kib": plain.rusage.ru_maxrss if plain.rusage else None,
        "exit_status": describe_status(plain.status),
        "page_bytes_mean": sum(s["frame_bytes"] for s in pages) / len(pages) if pages else None,
        "page_bytes_max": max((s["frame_bytes"] for s in pages), default=None),
        "page_need_ratio_max": worst_page["need_ratio"] if worst_page else None,
        "page_need_ratio_worst": worst_page["label"] if worst_page else None,
        "pages_over_need": [s["label"] for s in incremental
                            if s["frame_bytes"] > TARGET_PAGE_SLACK * s["needed_bytes"]],
        "full_repaint_pages": [s["label"] for s in pages if s["full_repaint"]],
        "typed_bytes_max": max((s["frame_bytes"] for s in typed), default=None),
        "typed_bytes_mean": sum(s["frame_bytes"] for s in typed) / len(typed) if typed else None,
        "page_latency_ms_max": max((s["latency_ms"] for s in pages), default=None),
        "unknown_sequences": screen.unknown,
        "streams_identical": traced is not None and bytes(traced.stream) == bytes(plain.stream),
    }
    # Each listing's pages.
    for listing in listings:
        own = [s for s in pages if s.get("listing") == listing["name"]]
        listing["bytes_mean"] = sum(s["frame_bytes"] for s in own) / len(own) if own else None
        listing["bytes_max"] = max((s["frame_bytes"] for s in own), default=None)
        listing["writes_max"] = max((s.get("most_writes_in_a_frame") or 0 for s in own),
                                    default=None) if traced is not None else None
        listing["need_ratio_max"] = max((s["need_ratio"] or 0 for s in own
                                         if not s["full_repaint"]), default=None)
    # Every frame, not only the pages: what it sent against what its changed cells need.
    if frames is not None:
        partial = [f for f in frames if not f["full_repaint"] and f["needed_bytes"]]
        worst = max(partial, key=lambda f: f["frame_bytes"] / f["needed_bytes"], default=None)
        summary["frame_need_ratio_max"] = (worst["frame_bytes"] / worst["needed_bytes"]
                                           if worst else None)
        summary["frames_over_need"] = sum(
            1 for f in partial if f["frame_bytes"] > TARGET_PAGE_SLACK * f["needed_bytes"])
        summary["full_repaint_frames"] = sum(1 for f in frames if f["full_repaint"])
    if traced is not None:
        frame_steps = [s for s in steps if s.get("frame_writes")]
        summary.update({
            "writes_exact": writes_exact,
            "write_calls": sum(s["writes"] for s in steps),
            "frame_writes": sum(s["frame_writes"] for s in steps),
            "control_writes": sum(s["writes"] - s["frame_writes"] for s in steps),
            "most_writes_in_a_frame": max((s["most_writes_in_a_frame"] for s in steps), default=0),
            "split_frames": [s["label"] for s in steps
                             if s["most_writes_in_a_frame"] > TARGET_WRITES_PER_FRAME],
            "page_writes_max": max((s["most_writes_in_a_frame"] for s in pages), default=None),
            "typed_writes_max": max((s["most_writes_in_a_frame"] for s in typed), default=None),
            "multi_frame_steps": ["%s (%d frames)" % (s["label"], s["frames"])
                                  for s in steps if s["frames"] > 1],
            "frames_per_step_max": max((s["frames"] for s in frame_steps), default=None),
        })
    return summary


# ---------------------------------------------------------------------------------------------
# Side by side: the same screens through ncurses, and the model's bound.

def terminfo_source(name, new_names, drop):
    """The entry `name` as terminfo source, renamed, without the capabilities `drop`."""
    source = subprocess.run(["infocmp", "-x", name], capture_output=True, text=True,
                            check=True).stdout
    text = "\n".join(line for line in source.splitlines() if not line.startswith("#"))
    text = re.sub(r"^[^,\n]*,", new_names + ",", text, count=1)
    for capability in drop:
        text = re.sub(r"(?<=[\s,])%s=(?:\\.|[^,\\])*,\s*" % capability, "", text)
    return text + "\n"


def make_entries(folder):
    """Terminal entries in `folder` (a TERMINFO): for the guide, xterm-256color without REP;
    for the peer, xterm-256color without the alternate screen, with and without REP."""
    sources = [
        terminfo_source("xterm-256color", "xterm-256color|xterm with 256 colours, no REP",
                        ["rep"]),
        terminfo_source("xterm-256color",
                        "kestrova-peer|xterm with 256 colours, no alternate screen",
                        ["smcup", "rmcup"]),
        terminfo_source("xterm-256color",
                        "kestrova-peer-norep|xterm with 256 colours, no alternate screen or REP",
                        ["smcup", "rmcup", "rep"]),
    ]
    path = os.path.join(folder, "entries.src")
    with open(path, "w") as f:
        f.write("".join(sources))
    subprocess.run(["tic", "-x", "-o", folder, path], check=True, capture_output=True)


def colour_number(colour):
    return colour if isinstance(colour, int) else -1


def write_frames(path, afters):
    with open(path, "w") as f:
        for cells, (row, column), _ in afters:
            lines = ["frame %d %d" % (row, column)]
            for line in cells:
                for glyph, (fg, bg, bold, blink, reverse) in line:
                    lines.append("%d %d %d %d %d %d" % (ord(glyph[0]), colour_number(fg),
                                                        colour_number(bg), bold, blink, reverse))
            f.write("\n".join(lines) + "\n")


def run_peer(args, entries, afters, name):
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "frames")
        write_frames(path, afters)
        env = dict(os.environ, TERMINFO=entries, LANG="C.UTF-8")
        result = subprocess.run([args.peer, path, name], capture_output=True, text=True,
                                env=env, timeout=300)
    if result.returncode != 0:
        raise TourFailure("the ncurses peer failed: %s" % result.stderr.strip())
    return [int(n) for n in result.stdout.split()]


def peer_figures(args, entries, runs):
    """ncurses' bytes for the screens each step of the runs left, frame by frame."""
    if not args.peer:
        return None
    figures = {}
    for label, session in runs.items():
        rep = label != "no_rep"
        name = "kestrova-peer" if rep else "kestrova-peer-norep"
        afters = []
        analyse(session.stream, [s["end"] for s in session.steps], rep, afters)
        print("tour: ncurses on the %s run's screens ..." % label, file=sys.stderr)
        figures[label] = run_peer(args, entries, afters, name)
    return figures


FRAME_KINDS = ("start", "typed", "menu", "page", "end")


def side_by_side(runs, peer):
    """Per frame kind and in total: ours, ncurses and the bound, for each run."""
    tables = {}
    for label, session in runs.items():
        results, _ = analyse(session.stream, [s["end"] for s in session.steps],
                             label != "no_rep")
        peer_bytes = peer[label] if peer else [None] * len(results)
        rows = {}
        for step, result, theirs in zip(session.steps, results, peer_bytes):
            row = rows.setdefault(step["kind"], {"frames": 0, "ours": 0, "ncurses": 0,
                                                 "bound": 0})
            row["frames"] += 1
            row["ours"] += result["frame_bytes"]
            row["bound"] += result["needed_bytes"]
            row["ncurses"] = None if theirs is None or row["ncurses"] is None \
                else row["ncurses"] + theirs
            if step.get("frames") is not None:
                row["traced_frames"] = row.get("traced_frames", 0) + step["frames"]
                row["writes"] = row.get("writes", 0) + step["frame_writes"]
        total = {"frames": 0, "ours": 0, "ncurses": 0, "bound": 0}
        if any("writes" in row for row in rows.values()):
            total.update(traced_frames=0, writes=0)
        for row in rows.values():
            for key in total:
                total[key] = None if total[key] is None or row.get(key) is None \
                    else total[key] + row[key]
        rows["total"] = total
        tables[label] = rows
    return tables


def command_run(args):
    guide = os.path.abspath(args.guide)
    for program in ("vela", "velb"):
        if not os.access(os.path.join(guide, program), os.X_OK):
            sys.exit("tour: %s/%s is missing; build the targets vela velb guide_data"
                     % (guide, program))
    env = {k: v for k, v in os.environ.items()
           if k not in ("COMSPEC", "COLORTERM", "LC_ALL", "LC_CTYPE", "TMUX", "STY",
                        "XTERM_VERSION", "VTE_VERSION")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8")

    print("tour: plain run ...", file=sys.stderr)
    try:
        plain, listings = run_tour(["./vela"], guide, env, args, "plain")
        traced, writes, frames, writes_exact, strace_note = None, None, None, None, None
        strace = shutil.which("strace")
        if strace is None:
            strace_note = "strace is not installed: write calls not counted"
        else:
            print("tour: run under strace ...", file=sys.stderr)
            with tempfile.TemporaryDirectory() as scratch:
                log = os.path.join(scratch, "strace.log")
                argv = [strace, "-f", "-qq", "-e", "trace=" + STRACE_SYSCALLS, "-e", "signal=none",
                        "-s", "64", "-xx", "-o", log, "./vela"]
                traced, _ = run_tour(argv, guide, env, args, "strace")
                writes = parse_strace(log)
            if not writes:
                strace_note = "strace recorded no write: tracing is not permitted here?"
                traced = None
            else:
                writes_exact = attach_writes(traced, writes)
                frames = frame_figures(traced, writes)
        # xterm itself (XTERM_VERSION) is asked for its tab stops, which the terminal here
        # reports: the guide then sets stops of its own.
        print("tour: run with the tab stops reported ...", file=sys.stderr)
        tabs, _ = run_tour(["./vela"], guide, dict(env, XTERM_VERSION="388"), args,
                           "tab stops reported", tab_reports=True)
        with tempfile.TemporaryDirectory() as entries:
            make_entries(entries)
            print("tour: run with REP off ...", file=sys.stderr)
            no_rep_env = dict(env, TERMINFO=entries)
            no_rep, _ = run_tour(["./vela"], guide, no_rep_env, args, "REP off", rep=False)
            runs = {"plain": plain, "tabs": tabs, "no_rep": no_rep}
            peer = peer_figures(args, entries, runs)
    except TourFailure as failure:
        print("tour: FAILED: %s" % failure, file=sys.stderr)
        if args.out:
            with open(args.out, "w") as f:
                json.dump({"failure": str(failure)}, f, indent=1)
        return 1
    summary = summarise(plain, traced, listings, writes_exact, frames)
    summary["strace_note"] = strace_note
    summary["side_by_side"] = side_by_side(runs, peer)
    result = {"summary": summary, "steps": plain.steps}
    if args.out:
        with open(args.out, "w") as f:
            json.dump(result, f, indent=1)
    else:
        json.dump(result, sys.stdout, indent=1)
    return 0


# ---------------------------------------------------------------------------------------------
# The table.

def format_time(value, unit):
    ns = value * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]
    if ns < 1e4:
        return "%.0f ns" % ns
    return "%.1f us" % (ns / 1e3) if ns < 1e7 else "%.1f ms" % (ns / 1e6)


def met(ok):
    return "n/a" if ok is None else "met" if ok else "NOT MET"


def fixed(value, form):
    return "-" if value is None else form % value


def tour_rows(s):
    """The tour's rows of the table, and the notes printed below it."""
    rows, notes = [], []
    pages = sum(l["pages"] for l in s["listings"])
    rows.append(("Tour: listings / pages / typed characters",
                 "%d / %d / %d" % (len(s["listings"]), pages, s["typed_characters"]),
                 "every listing", ""))
    rows.append(("Tour: bytes sent / read() chunks",
                 "%d / %d" % (s["total_bytes"], s["read_chunks"]), "figure only", ""))
    traced = "write_calls" in s
    if traced:
        rows.append(("Tour: write calls (frames + cursor/mode requests)",
                     "%d (%d + %d) for %d frames" % (s["write_calls"], s["frame_writes"],
                                                    s["control_writes"], s["frames"]),
                     "figure only", ""))
        rows.append(("Write calls per frame (most)", str(s["most_writes_in_a_frame"]),
                     str(TARGET_WRITES_PER_FRAME),
                     met(s["most_writes_in_a_frame"] <= TARGET_WRITES_PER_FRAME)))
        rows.append(("  in a page / for a typed character (most)",
                     "%s / %s" % (s["page_writes_max"], s["typed_writes_max"]),
                     "1 / 1", met(s["page_writes_max"] <= 1 and s["typed_writes_max"] <= 1)))
    else:
        rows.append(("Write calls per frame", "not counted", str(TARGET_WRITES_PER_FRAME),
                     met(None)))
    rows.append(("Bytes per typed character (mean / most)",
                 "%s / %s" % (fixed(s["typed_bytes_mean"], "%.1f"),
                              fixed(s["typed_bytes_max"], "%d")),
                 "<= %d" % TARGET_TYPED_BYTES,
                 met(s["typed_bytes_max"] is not None
                     and s["typed_bytes_max"] <= TARGET_TYPED_BYTES)))
    rows.append(("Bytes per typed character (mean)", fixed(s["typed_bytes_mean"], "%.1f"),
                 "<= %d" % TARGET_TYPED_MEAN,
                 met(s["typed_bytes_mean"] is not None
                     and s["typed_bytes_mean"] <= TARGET_TYPED_MEAN)))
    rows.extend(side_by_side_rows(s.get("side_by_side")))
    rows.append(("Bytes per listing page (mean / most)",
                 "%s / %s" % (fixed(s["page_bytes_mean"], "%.0f"),
                              fixed(s["page_bytes_max"], "%d")),
                 "figure only", ""))
    rows.append(("Page bytes / needed by its changed cells (worst)",
                 fixed(s["page_need_ratio_max"], "%.3f"), "<= %.2f" % TARGET_PAGE_SLACK,
                 met(s["page_need_ratio_max"] is not None and not s["pages_over_need"])))
    if "frame_need_ratio_max" in s:
        rows.append(("  every frame, pages or not (worst; over %.2f)" % TARGET_PAGE_SLACK,
                     "%s; %d" % (fixed(s["frame_need_ratio_max"], "%.3f"), s["frames_over_need"]),
                     "<= %.2f" % TARGET_PAGE_SLACK, met(s["frames_over_need"] == 0)))
    for listing in s["listings"]:
        rows.append(("  %s: %d page%s, bytes mean / most" % (
            listing["name"], listing["pages"], "" if listing["pages"] == 1 else "s"),
            "%s / %s, %s write%s per frame" % (
                fixed(listing.get("bytes_mean"), "%.0f"), fixed(listing.get("bytes_max"), "%d"),
                fixed(listing.get("writes_max"), "%d"),
                "" if listing.get("writes_max") == 1 else "s"),
            "", ""))
    rows.append(("Tour bytes against a full repaint of every frame",
                 "%d of %d (%.1f %%)" % (s["frame_bytes"], s["full_repaint_bytes"],
                                          100 * s["frame_bytes"] / s["full_repaint_bytes"]),
                 "figure only", ""))
    rows.append(("Start to the first full frame", "%.1f ms" % s["first_frame_ms"],
                 "figure only", ""))
    rows.append(("A page shown after its key (slowest)", fixed(s["page_latency_ms_max"], "%.1f ms"),
                 "figure only", ""))
    peaks = s["resident_peak_kib"]
    rows.append(("Peak resident memory (VmHWM)",
                 ", ".join("%s %.2f MiB" % (p, k / 1024) for p, k in sorted(peaks.items())),
                 "< 8 MiB", met(bool(peaks) and max(peaks.values()) < TARGET_RESIDENT_KIB)))

    if s["full_repaint_pages"]:
        notes.append("Repainted in full by design (the first frame of a program): "
                     + "; ".join(s["full_repaint_pages"]) + ".")
    if s.get("multi_frame_steps"):
        notes.append("Steps of more than one frame (one write each): "
                     + "; ".join(s["multi_frame_steps"]) + ".")
    if s.get("split_frames"):
        notes.append("Frames sent in more than one write: " + "; ".join(s["split_frames"]) + ".")
    if s["pages_over_need"]:
        notes.append("Pages over their need: " + "; ".join(s["pages_over_need"]) + ".")
    if s["unknown_sequences"]:
        notes.append("Sequences the tour's terminal did not know: %s." % s["unknown_sequences"])
    if traced and not s["writes_exact"]:
        notes.append("The traced writes do not add up to the bytes read: "
                     "write figures are approximate.")
    if traced and not s["streams_identical"]:
        notes.append("The traced run sent other bytes than the plain one: its steps may not match.")
    if s.get("strace_note"):
        notes.append(s["strace_note"] + ".")
    return rows, notes


def ratio(a, b):
    return None if a is None or not b else a / b


def side_by_side_rows(tables):
    """Ours, ncurses and the bound per frame kind and in total, for the run with REP (no tab
    stops of the guide's own: the terminal did not report its stops), the run where the
    terminal reported its stops (so the guide set its own), and the run without REP."""
    if not tables:
        return []
    rows = []
    for label, title in (("plain", "TERM=xterm-256color, no tab stops"),
                         ("tabs", "TERM=xterm-256color, the guide's own tab stops"),
                         ("no_rep", "REP off")):
        table = tables.get(label)
        if not table:
            continue
        rows.append(("Side by side, %s: ours / ncurses / bound (bytes)" % title, "", "", ""))
        for kind in FRAME_KINDS + ("total",):
            row = table.get(kind)
            if not row:
                continue
            by_ncurses = ratio(row["ours"], row["ncurses"])
            by_bound = ratio(row["ours"], row["bound"])
            writes = ratio(row.get("writes"), row.get("traced_frames"))
            measured = "%d / %s / %d; x%s ncurses, x%s bound; %s writes/frame" % (
                row["ours"], fixed(row["ncurses"], "%d"), row["bound"],
                fixed(by_ncurses, "%.2f"), fixed(by_bound, "%.2f"), fixed(writes, "%.2f"))
            target, verdict = "", ""
            if kind == "total" and label in ("plain", "tabs"):
                target = "<= %.2f x bound, <= %.2f x ncurses" % (TARGET_BOUND_RATIO,
                                                                 TARGET_NCURSES_RATIO)
                verdict = met(None if by_bound is None or by_ncurses is None else
                              by_bound <= TARGET_BOUND_RATIO
                              and by_ncurses <= TARGET_NCURSES_RATIO)
            elif kind == "total":
                target = "<= %.2f x bound" % TARGET_NO_REP_BOUND_RATIO
                verdict = met(None if by_bound is None else
                              by_bound <= TARGET_NO_REP_BOUND_RATIO)
            rows.append(("  %s (%d frames)" % (kind, row["frames"]), measured, target, verdict))
    return rows


def command_table(args):
    rows = []  # (figure, measured, target, verdict)
    for path in args.bench:
        with open(path) as f:
            report = json.load(f)
        for b in report.get("benchmarks", []):
            if b.get("run_type", "iteration") != "iteration":
                continue
            measured = format_time(b["real_time"], b["time_unit"])
            extra = []
            if "frame_bytes" in b:
                extra.append("%.0f B/frame" % b["frame_bytes"])
            if "items_per_second" in b:
                extra.append("%.0f ns/field" % (1e9 / b["items_per_second"]))
            if extra:
                measured += " (" + ", ".join(extra) + ")"
            name = b["name"].replace("BM_", "")
            bound = BENCH_TIME_TARGETS_NS.get(name)
            if bound is None:
                rows.append((name, measured, "figure only", ""))
            else:
                ns = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
                rows.append((name, measured, "< %s" % format_time(bound, "ns"), met(ns < bound)))

    tour_failure, notes = None, []
    if args.tour:
        with open(args.tour) as f:
            tour_report = json.load(f)
        tour_failure = tour_report.get("failure")
        if tour_report.get("summary"):
            if rows:
                rows.append(("", "", "", ""))
            tour_table, notes = tour_rows(tour_report["summary"])
            rows.extend(tour_table)
    widths = [max(len(r[i]) for r in rows + [("Figure", "Measured", "Target", "")])
              for i in range(4)]
    widths[1] = min(widths[1], 60)
    line = "  ".join("%-*s" % (w, h) for w, h in zip(widths, ("Figure", "Measured", "Target", "")))
    print(line.rstrip())
    print("-" * len(line))
    for r in rows:
        print("  ".join("%-*s" % (w, v) for w, v in zip(widths, r)).rstrip())
    for note in notes:
        print("Note: " + note)
    if tour_failure:
        print("\nTour FAILED: %s" % tour_failure)
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    run = sub.add_parser("run", help="run the tour, print or write its figures as JSON")
    run.add_argument("--guide", required=True, help="the folder of vela, velb and the data files")
    run.add_argument("--out", help="write the figures here (JSON)")
    run.add_argument("--peer", help="the ncurses peer program (bench/ncurses_peer)")
    run.add_argument("--quiet-ms", type=float, default=100,
                     help="the output is taken as one frame once quiet this long")
    run.add_argument("--step-timeout", type=float, default=30, help="seconds before a hang")
    run.add_argument("--timeout", type=float, default=600, help="seconds for the whole tour")
    table = sub.add_parser("table", help="print the table of figures")
    table.add_argument("--tour", help="the tour's JSON")
    table.add_argument("bench", nargs="*", help="Google Benchmark JSON reports")
    args = parser.parse_args()
    return command_run(args) if args.command == "run" else command_table(args)


if __name__ == "__main__":
    sys.exit(main())
