"""The end-to-end harness: runs a real program in a private tmux server at 80x25 and reads
the screen back as cells of glyph, colour and blink. Never touches the user's tmux server.

A session starts the command in a detached pane through a small shell wrapper that records
the pane's terminal settings (stty -g) before and after the program, its process id (the
wrapper execs it) and its exit status. Tests type with send-keys, wait until the screen is
still or shows a text, and compare what they read with an expected picture.

Every screen is read twice: from tmux (capture-pane), and from the pane's recording
(pipe-pane, running before the program's first byte) replayed through a second terminal,
libvterm, by tests/programs/pane_replay, resized where the pane was. The two views must agree
in every cell, backgrounds included; where they do not, the read fails and says which cell
each view shows. tmux's capture leaves out the cells erased at a line's end, so those come
from the replay alone.

A session ends everything it started: at the end every process that carries the session's
mark in its environment (the tmux server, the wrapper, the program and all they started) is
killed, and a process that survives that fails the test. The test process keeps all its
temporary folders in one of its own, and a guard outside its process tree (leftovers.py) ends
every process marked under that folder and removes it once the test process is gone, also when
it was killed or interrupted: the tmux server leaves the test's process tree, so a kill of that
tree (CTest's timeout) would not reach it.
"""

import fcntl
import os
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest
import uuid

import leftovers

ROWS = 25
COLUMNS = 80

# Overall limit of every wait: only a hang reaches it. KESTROVA_E2E_TIMEOUT stretches it for
# slow builds (sanitizers).
TIMEOUT = float(os.environ.get("KESTROVA_E2E_TIMEOUT", "20"))
# The screen counts as still once it has not changed for this long.
QUIET = 0.25
POLL = 0.02

# Passed on from the caller's environment to the program, so that a sanitizer build of the
# programs reports the way the test run asks (to a log file, say).
SANITIZER_VARIABLES = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")

# PC colour <-> ANSI colour number; the table is its own inverse.
PC_TO_ANSI = (0, 4, 2, 6, 1, 5, 3, 7)

# The VGA palette, for programs that draw with 24-bit colour.
VGA_PALETTE = (
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
)
RGB_TO_PC = {rgb: pc for pc, rgb in enumerate(VGA_PALETTE)}
# On a terminal with 256 colours (tmux-256color) brown, PC 6, is drawn as colour 130.
BROWN_256 = 130

# Code page 437 glyphs of the bytes below 32 and of 127 (the codec has controls there);
# 0 shows as a blank.
LOW_GLYPHS = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def glyph(byte):
    """The character a terminal shows for one cell byte."""
    if byte < 32:
        return LOW_GLYPHS[byte]
    if byte == 127:
        return "⌂"
    return bytes([byte]).decode("cp437")


def glyphs(data):
    """The characters shown for a byte string (bytes, or str of code points 0-255)."""
    if isinstance(data, str):
        data = data.encode("latin-1")
    return "".join(glyph(b) for b in data)


def attribute(fg, bg=0):
    """The attribute byte the screen model stores for colours fg (0-31) and bg (0-15)."""
    return (0x80 if fg >= 16 else 0) | ((bg % 8) << 4) | (fg % 16)


def ansi_to_pc(n):
    """PC colour of ANSI colour n (0-15, as in 30-37/90-97 or 38;5;n)."""
    return PC_TO_ANSI[n % 8] + (8 if n >= 8 else 0)


# Marks a cell that tmux's capture leaves out (see parse_capture); the replay supplies it.
_OMITTED = "omitted"
# The variable that marks every process of one session (its value is the session's folder,
# or another path under the test process's folder).
SESSION_MARK = leftovers.SESSION_MARK
# CTest names the run in this file (leftovers.py begin); a test run by hand is a run of its own.
RUN_FILE_VARIABLE = "KESTROVA_E2E_RUN_FILE"


def _run_tag():
    try:
        with open(os.environ[RUN_FILE_VARIABLE]) as f:
            return f.read().strip()
    except (KeyError, OSError):
        return "solo" + uuid.uuid4().hex[:8]


def _take_temporary_folders():
    """Makes the test process's folder, where every temporary folder it makes goes from now
    on, and starts its guard; returns the folder. Others may pass through it (an install test
    runs steps as another user), but only its owner can list it."""
    folder = tempfile.mkdtemp(prefix=os.path.basename(leftovers.run_folder_prefix(_run_tag())))
    os.chmod(folder, 0o711)
    read_end, write_end = os.pipe()
    # The guard gets the read end; the write end, never inherited, closes when this process
    # ends, however it ends.
    subprocess.run([sys.executable, os.path.abspath(leftovers.__file__), "guard", folder],
                   stdin=read_end, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    os.close(read_end)
    _take_temporary_folders.write_end = write_end
    tempfile.tempdir = folder
    return folder


TEST_FOLDER = _take_temporary_folders()


class Cell:
    """One cell as the terminal shows it. fg/bg are PC colours 0-15, None for the
    terminal's default, or a string naming a colour outside the PC palette."""

    __slots__ = ("char", "fg", "bg", "blink", "bold", "reverse")

    def __init__(self, char=" ", fg=None, bg=None, blink=False, bold=False, reverse=False):
        self.char, self.fg, self.bg = char, fg, bg
        self.blink, self.bold, self.reverse = blink, bold, reverse

    @property
    def attribute(self):
        """The model's attribute byte for this cell, or None when its colours are not
        two PC colours (default colours, bold or reverse video)."""
        if not isinstance(self.fg, int) or not isinstance(self.bg, int):
            return None
        if self.bold or self.reverse or self.bg > 7:
            return None
        return (0x80 if self.blink else 0) | (self.bg << 4) | self.fg

    def key(self):
        return (self.char, self.fg, self.bg, self.blink, self.bold, self.reverse)

    def __eq__(self, other):
        return isinstance(other, Cell) and self.key() == other.key()

    def __repr__(self):
        return "Cell(%r, fg=%r, bg=%r, blink=%r, bold=%r)" % (
            self.char, self.fg, self.bg, self.blink, self.bold)


class _Pen:
    """The SGR state while a captured line is read."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = self.bg = None
        self.blink = self.bold = self.reverse = False

    def apply(self, params):
        codes = params.replace(":", ";").split(";") if params else ["0"]
        values = [int(c) if c.isdigit() else 0 for c in codes]
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                self.reset()
            elif v == 1:
                self.bold = True
            elif v == 22:
                self.bold = False
            elif v in (5, 6):
                self.blink = True
            elif v == 25:
                self.blink = False
            elif v == 7:
                self.reverse = True
            elif v == 27:
                self.reverse = False
            elif 30 <= v <= 37:
                self.fg = ansi_to_pc(v - 30)
            elif 90 <= v <= 97:
                self.fg = ansi_to_pc(v - 90 + 8)
            elif v == 39:
                self.fg = None
            elif 40 <= v <= 47:
                self.bg = ansi_to_pc(v - 40)
            elif 100 <= v <= 107:
                self.bg = ansi_to_pc(v - 100 + 8)
            elif v == 49:
                self.bg = None
            elif v in (38, 48):
                colour, used = self._extended(values[i + 1:])
                if v == 38:
                    self.fg = colour
                else:
                    self.bg = colour
                i += used
            i += 1

    @staticmethod
    def _extended(rest):
        """Reads 5;n or 2;r;g;b (tmux may put an empty colour-space field in the colon form)."""
        if rest[:1] == [5] and len(rest) >= 2:
            n = rest[1]
            if n == BROWN_256:
                return 6, 2
            return (ansi_to_pc(n) if n < 16 else "idx%d" % n), 2
        if rest[:1] == [2] and len(rest) >= 4:
            rgb = tuple(rest[1:4])
            return RGB_TO_PC.get(rgb, "rgb(%d,%d,%d)" % rgb), 4
        return "unknown", len(rest)

    def cell(self, char):
        return Cell(char, self.fg, self.bg, self.blink, self.bold, self.reverse)


def parse_capture(lines, width, height):
    """Turns `capture-pane -p -e -N` lines into rows of cells, `height` rows of `width`."""
    pen = _Pen()
    rows = []
    for line in lines[:height]:
        row = []
        i = 0
        while i < len(line):
            ch = line[i]
            if ch == "\x1b" and i + 1 < len(line) and line[i + 1] == "[":
                j = i + 2
                while j < len(line) and not ("@" <= line[j] <= "~"):
                    j += 1
                if j < len(line) and line[j] == "m":
                    pen.apply(line[i + 2:j])
                i = j + 1
                continue
            row.append(pen.cell(ch))
            i += 1
        row = row[:width]
        # tmux leaves the erased cells at a line's end out of the capture: blanks whose
        # background it does not say.
        row.extend(Cell(bg=_OMITTED) for _ in range(width - len(row)))
        rows.append(row)
    while len(rows) < height:
        rows.append([Cell() for _ in range(width)])
    return rows


def _replayed_colour(token):
    """A colour of pane_replay's screen as the capture's pen reads the same colour."""
    if token == "d":
        return None
    if token[0] == "i":
        n = int(token[1:])
        if n == BROWN_256:
            return 6
        return ansi_to_pc(n) if n < 16 else "idx%d" % n
    rgb = tuple(int(token[i:i + 2], 16) for i in (1, 3, 5))
    return RGB_TO_PC.get(rgb, "rgb(%d,%d,%d)" % rgb)


def _replayed_glyph(token):
    if token == "-":
        return ""  # the right half of a wide glyph
    if token == "0":
        return " "  # never written
    return "".join(chr(int(code, 16)) for code in token.split("+"))


def parse_replay(lines):
    """Turns pane_replay's screen into (rows of cells, cursor, width, height, cursor shown)."""
    height, width, row, column, visible = (int(v) for v in lines[0].split())
    rows = []
    for line in lines[1:height + 1]:
        cells = []
        for token in line.split(" "):
            glyph, fg, bg, attributes = token.split(",")
            flags = int(attributes)
            cells.append(Cell(_replayed_glyph(glyph), _replayed_colour(fg), _replayed_colour(bg),
                              blink=bool(flags & 2), bold=bool(flags & 1),
                              reverse=bool(flags & 4)))
        rows.append(cells)
    return rows, (row, column), width, height, visible == 1


def _shown(cell):
    """The colour a blank shows: its background, or its foreground in reverse video."""
    return cell.fg if cell.reverse else cell.bg


def _same_in_both_views(captured, replayed):
    if captured.bg == _OMITTED:
        return replayed.char == " "
    if captured.char != replayed.char:
        return False
    if captured.char == " ":
        return _shown(captured) == _shown(replayed)
    return captured.key() == replayed.key()


def view_difference(captured, replayed):
    """None when tmux's screen and the replayed recording show the same, else a message that
    names the first cell (or the size or cursor) where they differ and what each view shows."""
    what = None
    if (captured.width, captured.height) != (replayed.width, replayed.height):
        what = "the size: tmux %dx%d, the replay through libvterm %dx%d" % (
            captured.width, captured.height, replayed.width, replayed.height)
    else:
        for r in range(1, captured.height + 1):
            for c in range(1, captured.width + 1):
                a, b = captured.cell(r, c), replayed.cell(r, c)
                if not _same_in_both_views(a, b):
                    what = ("row %d, column %d: tmux shows %s, the replay through libvterm "
                            "shows %r" % (r, c, "a blank it leaves out of its capture"
                                          if a.bg == _OMITTED else repr(a), b))
                    break
            if what:
                break
    if what is None:
        column = min(captured.cursor[1], captured.width)
        if (captured.cursor[0], column) != replayed.cursor:
            what = "the cursor: tmux has it at %r, the replay through libvterm at %r" % (
                (captured.cursor[0], column), replayed.cursor)
    if what is None:
        return None
    return ("the two views of the pane differ at %s\ntmux's view:\n%s\nthe replay's view:\n%s"
            % (what, captured.dump(), replayed.dump()))


def merge_views(captured, replayed):
    """tmux's screen with the cells its capture left out taken from the replay."""
    rows, omitted = [], set()
    for r, row in enumerate(captured.rows, 1):
        merged = []
        for c, cell in enumerate(row, 1):
            if cell.bg == _OMITTED:
                omitted.add((r, c))
                cell = replayed.cell(r, c)
            merged.append(cell)
        rows.append(merged)
    return Screen(rows, captured.cursor, captured.width, captured.height,
                  captured.cursor_visible, captured.autowrap, captured.alternate, captured.raw,
                  frozenset(omitted))


class Screen:
    """One capture of the pane: cells, cursor and the terminal's modes. Rows and columns are
    1-based, as in the guide."""

    def __init__(self, rows, cursor, width, height, cursor_visible, autowrap, alternate,
                 raw="", omitted=frozenset()):
        self.rows = rows
        self.raw = raw  # the capture as tmux gave it, escape sequences included
        # (row, column) of the cells tmux's capture left out, taken from the replay alone.
        self.omitted = omitted
        self.cursor = cursor  # (row, column), 1-based
        self.width, self.height = width, height
        self.cursor_visible = cursor_visible
        self.autowrap = autowrap
        self.alternate = alternate

    def cell(self, row, column):
        return self.rows[row - 1][column - 1]

    def text(self, row, column=1, length=None):
        cells = self.rows[row - 1][column - 1:]
        if length is not None:
            cells = cells[:length]
        return "".join(c.char for c in cells)

    def texts(self):
        return [self.text(r) for r in range(1, self.height + 1)]

    def attributes(self, row, column=1, length=None):
        cells = self.rows[row - 1][column - 1:]
        if length is not None:
            cells = cells[:length]
        return [c.attribute for c in cells]

    def contains(self, text):
        return any(text in line for line in self.texts())

    def find(self, text):
        """(row, column) of the first occurrence of text, or None."""
        for r, line in enumerate(self.texts(), 1):
            c = line.find(text)
            if c >= 0:
                return (r, c + 1)
        return None

    def same_picture(self, other):
        return (self.width, self.height, self.cursor) == (other.width, other.height,
                                                           other.cursor) and \
            all(a.key() == b.key() for ra, rb in zip(self.rows, other.rows)
                for a, b in zip(ra, rb))

    def dump(self):
        """The screen as text with a frame, for failure messages."""
        bar = "+" + "-" * self.width + "+"
        body = ["|" + line + "|" for line in self.texts()]
        return "\n".join([bar] + body + [bar, "cursor %r" % (self.cursor,)])


def _hex_attrs(attrs):
    return " ".join("--" if a is None else "%02X" % a for a in attrs)


class Picture:
    """An expected screen: glyphs and attribute bytes, drawn like the model draws them."""

    def __init__(self, width=COLUMNS, height=ROWS, fill_attr=0x07):
        self.width, self.height = width, height
        self.chars = [[" "] * width for _ in range(height)]
        self.attrs = [[fill_attr] * width for _ in range(height)]

    def put(self, row, column, text, attr):
        """Places unicode text (already glyphs) at row/column; no wrap."""
        for i, ch in enumerate(text):
            self.chars[row - 1][column - 1 + i] = ch
            self.attrs[row - 1][column - 1 + i] = attr

    def put_bytes(self, row, column, data, attr):
        self.put(row, column, glyphs(data), attr)

    def text(self, row):
        return "".join(self.chars[row - 1])


def same_blank(screen, row, column, want_char, want_attr):
    """A blank shows only its background (its foreground in reverse video), so two blanks of
    one background look the same; the cell under the cursor is the exception, as terminals
    draw the cursor in the foreground colour of the cell beneath it, unless the cell was
    erased at a line's end: what foreground an erase leaves differs between terminals (tmux
    keeps none, libvterm the pen's), and only the replay has such a cell."""
    got = screen.cell(row, column)
    if want_char != " " or got.char != " ":
        return False
    if want_attr is None:
        return False
    if (row, column) == screen.cursor and (row, column) not in screen.omitted:
        return False
    shown = got.fg if got.reverse else got.bg
    return shown == (want_attr >> 4) & 0x07


def first_difference(screen, picture, rows=None, check_attributes=True):
    """A message naming the first row where the screen and the picture differ, or None."""
    for r in rows or range(1, picture.height + 1):
        want_text, got_text = picture.text(r), screen.text(r, 1, picture.width)
        want_attrs = picture.attrs[r - 1]
        got_attrs = screen.attributes(r, 1, picture.width)
        bad = [c for c in range(picture.width)
               if want_text[c] != got_text[c]
               or (check_attributes and want_attrs[c] != got_attrs[c]
                   and not same_blank(screen, r, c + 1, want_text[c], want_attrs[c]))]
        if bad:
            c = bad[0]
            seen = ("seen in the replay through libvterm: tmux's capture leaves the cell out"
                    if (r, c + 1) in screen.omitted else "seen in both views")
            return ("row %d differs from column %d (char %r attr %s expected, %r attr %s %s)\n"
                    "expected text: |%s|\n"
                    "actual text:   |%s|\n"
                    "expected attributes: %s\n"
                    "actual attributes:   %s\n"
                    "whole screen:\n%s" % (
                        r, c + 1, want_text[c], _hex_attrs([want_attrs[c]]), got_text[c],
                        _hex_attrs([got_attrs[c]]), seen, want_text, got_text,
                        _hex_attrs(want_attrs), _hex_attrs(got_attrs), screen.dump()))
    return None


def assert_picture(screen, picture, rows=None, check_attributes=True):
    message = first_difference(screen, picture, rows, check_attributes)
    if message:
        raise AssertionError(message)


def assert_text(screen, row, column, text):
    """Asserts that text stands at row/column, printing the row expected vs actual."""
    got = screen.text(row, column, len(text))
    if got != text:
        line = screen.text(row)
        want = line[:column - 1] + text + line[column - 1 + len(text):]
        raise AssertionError("row %d, column %d:\nexpected: |%s|\nactual:   |%s|\n"
                             "whole screen:\n%s" % (row, column, want[:screen.width],
                                                    line, screen.dump()))


def tmux_binary():
    """The tmux program; a missing tmux fails the test run, it never skips it."""
    path = shutil.which("tmux")
    if not path:
        raise RuntimeError("tmux is not installed: the terminal tests need it "
                           "(apt-get install tmux)")
    return path


def _pane_term():
    for term in ("tmux-256color", "screen"):
        if subprocess.run(["infocmp", term], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return term
    return "screen"


def source_dir():
    return os.environ.get("KESTROVA_SOURCE_DIR") or \
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _build_dir_default(sub):
    return os.path.join(source_dir(), "build", sub)


def bin_dir():
    """<build>/tests; set by CTest, else the tests folder of the build tree that holds
    guide_dir() (the default build folder of the README unless that is set)."""
    return os.environ.get("KESTROVA_TEST_BIN_DIR") or os.path.join(build_dir(), "tests")


def guide_dir():
    """<build>/guide, where vela, velb and the data files are."""
    return os.environ.get("KESTROVA_GUIDE_DIR") or _build_dir_default("guide")


def replay_program():
    """tests/programs/pane_replay of the build tree."""
    return program(os.path.join(bin_dir(), "programs", "pane_replay"))


def program(path):
    """Checks that a built program exists and returns its absolute path."""
    path = os.path.abspath(path)
    if not os.access(path, os.X_OK):
        raise RuntimeError("%s is not built (build the project, or set KESTROVA_TEST_BIN_DIR "
                           "and KESTROVA_GUIDE_DIR to the build tree)" % path)
    return path


def build_dir():
    """The build tree: KESTROVA_BUILD_DIR, else the folder that holds guide_dir()."""
    return os.environ.get("KESTROVA_BUILD_DIR") or os.path.dirname(os.path.abspath(guide_dir()))


def data_file(values):
    """The bytes of a data file with one field per line, each line ended by CR LF (values as
    bytes, or str of code points 0-255)."""
    return b"".join((v.encode("latin-1") if isinstance(v, str) else v) + b"\r\n"
                    for v in values)


def copy_guide(dest, leave_out=(), files=None):
    """Copies the guide folder (programs and data files) into dest, leaving out the names in
    leave_out, then writes files ({name: bytes}) into it; returns dest."""
    source = guide_dir()
    program(os.path.join(source, "vela"))
    for name in os.listdir(source):
        path = os.path.join(source, name)
        if name not in leave_out and os.path.isfile(path):
            shutil.copy2(path, os.path.join(dest, name))
    for name, data in (files or {}).items():
        with open(os.path.join(dest, name), "wb") as f:
            f.write(data)
    return dest


class Session:
    """One program in its own tmux server, in a detached 80x25 pane.

    command: a list of arguments, or a shell command string (redirections allowed; it is
    run with `exec`, so the pid is the program's). cwd: its current directory. env: extra or
    replaced environment variables (LANG is C.UTF-8 unless given; TERM comes from tmux).
    end_marker: a text the wrapper prints after the program has ended (to see the colours
    and modes the program left behind).
    """

    def __init__(self, command, cwd=None, env=None, width=COLUMNS, height=ROWS,
                 end_marker=None):
        self.tmux = tmux_binary()
        self.dir = tempfile.mkdtemp(prefix="kestrova-e2e-")
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.target = "kestrova:0.0"
        self.cwd = os.path.abspath(cwd or self.dir)
        self.command = command if isinstance(command, str) else shlex.join(command)
        self.env = {"LANG": "C.UTF-8"}
        # A sanitizer build reports where the run says (its options come from the caller).
        self.env.update({name: os.environ[name] for name in SANITIZER_VARIABLES
                         if name in os.environ})
        self.env.update(env or {})
        self.end_marker = end_marker
        self._pid = None
        # Every process of the session carries this in its environment.
        self.mark = "%s=%s" % (SESSION_MARK, self.dir)
        self.env[SESSION_MARK] = self.dir
        self._replay = None
        self._stream = None  # the recording, open for reading
        self._fed = 0  # bytes of the recording given to the replay
        self._resizes = []  # (offset in the recording, width, height) not yet given to it
        self._output_from = None
        try:
            self._start(width, height, end_marker)
        except BaseException:
            self.close(check=False)
            raise

    # -- files of the wrapper -------------------------------------------------------------

    def _file(self, name):
        return os.path.join(self.dir, name)

    def _write_wrapper(self, end_marker):
        pane_env = " ".join(shlex.quote("%s=%s" % kv) for kv in sorted(self.env.items()))
        with open(self._file("program.sh"), "w") as f:
            f.write("ulimit -c 0\necho $$ > %s\nexec %s\n" % (
                shlex.quote(self._file("pid")), self.command))
        marker = "printf '%%s' %s\n" % shlex.quote(end_marker) if end_marker else ""
        with open(self._file("run.sh"), "w") as f:
            # Like an interactive shell, the wrapper outlives a Ctrl+C typed while a child
            # of the program has the terminal (a handler, not SIG_IGN, so the program starts
            # with the default disposition). The program starts once the gate is there, when
            # the pane's recording runs.
            f.write(
                "trap : INT QUIT\n"
                "while [ ! -e %(gate)s ]; do sleep 0.01; done\n"
                "cd %(cwd)s || exit 1\n"
                "stty -g > %(before)s\n"
                "env -i PATH=\"$PATH\" HOME=\"$HOME\" TERM=\"$TERM\" %(env)s sh %(prog)s\n"
                "echo $? > %(status)s.tmp\n"
                "stty -g > %(after)s\n"
                "mv %(status)s.tmp %(status)s\n"
                "%(marker)s"
                "while :; do sleep 3600; done\n" % {
                    "gate": shlex.quote(self._file("gate")),
                    "cwd": shlex.quote(self.cwd), "before": shlex.quote(self._file("before")),
                    "after": shlex.quote(self._file("after")), "env": pane_env,
                    "prog": shlex.quote(self._file("program.sh")),
                    "status": shlex.quote(self._file("status")), "marker": marker})

    def _start(self, width, height, end_marker):
        self._write_wrapper(end_marker)
        with open(self._file("tmux.conf"), "w") as f:
            # window-size manual is set once the session exists (tmux 3.3a crashes when it
            # is in the configuration file).
            f.write("set -g status off\n"
                    "set -g default-size %dx%d\n"
                    "set -g default-terminal %s\n"
                    "set -g history-limit 0\n"
                    "set -g remain-on-exit on\n" % (width, height, _pane_term()))
        self._server_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                            "HOME": os.environ.get("HOME", self.dir), "LANG": "C.UTF-8",
                            SESSION_MARK: self.dir}
        self.tmux_run("-f", self._file("tmux.conf"), "new-session", "-d", "-s", "kestrova",
                      "-x", str(width), "-y", str(height),
                      "sh " + shlex.quote(self._file("run.sh")))
        self.tmux_run("set", "-g", "window-size", "manual")
        # The recording of everything written into the pane, from the program's first byte.
        open(self._file("stream"), "wb").close()
        self._stream = open(self._file("stream"), "rb")
        self._replay = subprocess.Popen([replay_program(), str(height), str(width)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.tmux_run("pipe-pane", "-O", "-t", self.target,
                      "exec cat >> " + shlex.quote(self._file("stream")))
        open(self._file("gate"), "w").close()
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(self._file("pid")):
            if time.monotonic() > deadline:
                raise AssertionError("the program did not start: %s" % self.command)
            time.sleep(POLL)

    # -- tmux -----------------------------------------------------------------------------

    def tmux_run(self, *args):
        result = subprocess.run([self.tmux, "-u", "-S", self.socket] + list(args),
                                env=self._server_env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, errors="replace",
                                timeout=TIMEOUT)
        if result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def processes(self):
        """The processes that carry the session's mark: the tmux server, the pane's wrapper,
        the program and whatever they started, wherever it went since (a session or process
        group of its own, a new parent). Zombies have ended and are left out."""
        return marked_processes(self.mark)

    def close(self, check=True):
        """Ends the session and everything it started: tmux's server (the pane hangs up),
        then SIGKILL to every process still marked as the session's. With `check`, fails when
        a process of the session survives that."""
        survivors = []
        if self.socket:
            # A server that does not answer (stopped, say) is killed with the rest below.
            try:
                subprocess.run([self.tmux, "-S", self.socket, "kill-server"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                pass
            self.socket = None
            # What outlives its pane (a program that ignores SIGHUP or hangs, the wrapper
            # when the terminal was no longer its own, a child gone to a session of its own)
            # is killed too, until nothing of the session is left.
            survivors = end_marked(self.mark)
        if self._replay is not None:
            self._replay.stdin.close()
            try:
                self._replay.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                self._replay.kill()
                self._replay.wait()
            self._replay.stdout.close()
            self._replay = None
        if self._stream is not None:
            self._stream.close()
            self._stream = None
        # The wrapper may still be writing the program's status while the folder goes.
        for _ in range(50):
            shutil.rmtree(self.dir, ignore_errors=True)
            if not os.path.exists(self.dir):
                break
            time.sleep(POLL)
        if check and survivors:
            raise AssertionError("processes of the session survived its end: " +
                                 describe(survivors))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close(check=exc[0] is None)

    # -- typing ---------------------------------------------------------------------------

    def type(self, text):
        """Types literal text (UTF-8 characters as a terminal would send them)."""
        self.tmux_run("send-keys", "-t", self.target, "-l", "--", text)

    def paste(self, text):
        """Pastes text through a tmux buffer, as a terminal's paste would send it: all at once."""
        self.tmux_run("set-buffer", "-b", "kestrova-paste", "--", text)
        self.tmux_run("paste-buffer", "-d", "-b", "kestrova-paste", "-t", self.target)

    def keys(self, *names):
        """Presses named keys: Enter, Escape, BSpace, DC, IC, Left, Home, PPage, F1, C-c, M-x."""
        self.tmux_run("send-keys", "-t", self.target, *names)

    # -- reading --------------------------------------------------------------------------

    def screen(self):
        """The screen as both views show it. A difference that a moment's lag of the
        recording explains passes; one that stays while neither view changes fails."""
        deadline = time.monotonic() + TIMEOUT
        last, since = None, time.monotonic()
        while True:
            captured = self.captured_screen()
            replayed = self.replayed_screen()
            difference = view_difference(captured, replayed)
            if difference is None:
                return merge_views(captured, replayed)
            now = time.monotonic()
            seen = (captured.raw, captured.cursor, replayed.dump(), self._fed)
            if seen != last:
                last, since = seen, now
            elif now - since >= QUIET or now > deadline:
                raise AssertionError(difference)
            time.sleep(POLL)

    def captured_screen(self):
        """The screen as tmux's capture shows it; the cells it leaves out are marked."""
        out = self.tmux_run(
            "capture-pane", "-p", "-e", "-N", "-t", self.target, ";",
            "display", "-p", "-t", self.target,
            "#{cursor_x} #{cursor_y} #{pane_width} #{pane_height} #{cursor_flag} "
            "#{wrap_flag} #{alternate_on}")
        lines = out.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        x, y, w, h, visible, wrap, alt = (int(v) for v in lines[-1].split())
        return Screen(parse_capture(lines[:-1], w, h), (y + 1, x + 1), w, h,
                      visible == 1, wrap == 1, alt == 1, "\n".join(lines[:-1]))

    def replayed_screen(self):
        """The screen as the pane's recording, replayed through libvterm up to its end now,
        shows it (with the resizes where they came)."""
        data = self._stream.read()
        end = self._fed + len(data)
        while self._resizes and self._resizes[0][0] <= end:
            offset, width, height = self._resizes.pop(0)
            self._feed(data[:offset - self._fed])
            data = data[offset - self._fed:]
            self._fed = offset
            self._replay.stdin.write(b"R %d %d\n" % (height, width))
        self._feed(data)
        self._fed = end
        self._replay.stdin.write(b"S\n")
        self._replay.stdin.flush()
        header = self._replay.stdout.readline()
        if not header:
            raise RuntimeError("pane_replay ended (status %r)" % self._replay.poll())
        height = int(header.split()[0])
        lines = [header.decode()] + [self._replay.stdout.readline().decode()
                                     for _ in range(height)]
        rows, cursor, width, height, visible = parse_replay(lines)
        return Screen(rows, cursor, width, height, visible, None, None)

    def _feed(self, data):
        if data:
            self._replay.stdin.write(b"W %d\n" % len(data))
            self._replay.stdin.write(data)

    def recording(self):
        """Every byte written into the pane so far, from the program's first."""
        with open(self._file("stream"), "rb") as f:
            return f.read()

    def title(self):
        return self.tmux_run("display", "-p", "-t", self.target, "#{pane_title}").rstrip("\n")

    def wait_still(self, quiet=QUIET, timeout=None, since=None):
        """Waits until the screen has stopped changing for `quiet` seconds (and, with `since`,
        differs from that earlier screen), then returns it."""
        deadline = time.monotonic() + (timeout or TIMEOUT)
        last = self.screen()
        changed = since is None or not last.same_picture(since)
        stable_from = time.monotonic()
        while True:
            time.sleep(POLL)
            now = self.screen()
            if not now.same_picture(last):
                last, stable_from = now, time.monotonic()
                changed = changed or since is None or not now.same_picture(since)
            elif changed and time.monotonic() - stable_from >= quiet:
                return now
            if time.monotonic() > deadline:
                raise AssertionError("the screen did not %s within %.0f s:\n%s" % (
                    "settle" if changed else "change", timeout or TIMEOUT, last.dump()))

    def wait_for(self, predicate, what, timeout=None, settle=True):
        deadline = time.monotonic() + (timeout or TIMEOUT)
        while True:
            now = self.screen()
            if predicate(now):
                return self.wait_still() if settle else now
            if time.monotonic() > deadline:
                raise AssertionError("%s did not appear within %.0f s:\n%s" % (
                    what, timeout or TIMEOUT, now.dump()))
            time.sleep(POLL)

    def wait_for_text(self, text, row=None, timeout=None, settle=True):
        """Waits until text shows (in the given row, or anywhere), then until the screen is
        still; returns the screen."""
        if row is None:
            return self.wait_for(lambda s: s.contains(text), repr(text), timeout, settle)
        return self.wait_for(lambda s: row <= s.height and text in s.text(row), "%r in row %d" % (text, row),
                             timeout, settle)

    # -- the process ----------------------------------------------------------------------

    @property
    def pid(self):
        if self._pid is None:
            with open(self._file("pid")) as f:
                self._pid = int(f.read())
        return self._pid

    def executable(self):
        """The program file the process runs now (it changes when the program replaces
        itself by another)."""
        return os.readlink("/proc/%d/exe" % self.pid)

    def kill(self, sig=signal.SIGTERM):
        os.kill(self.pid, sig)

    def ended(self):
        return os.path.exists(self._file("status"))

    def wait_exit(self, timeout=None):
        """Waits for the program to end and returns its exit status (128 + n after signal n)."""
        deadline = time.monotonic() + (timeout or TIMEOUT)
        while not self.ended():
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end within %.0f s:\n%s" % (
                    timeout or TIMEOUT, self.screen().dump()))
            time.sleep(POLL)
        with open(self._file("status")) as f:
            return int(f.read())

    def stty_before(self):
        with open(self._file("before")) as f:
            return f.read().strip()

    def stty_after(self):
        """The pane's terminal settings once the program has ended (waits for the end)."""
        self.wait_exit()
        with open(self._file("after")) as f:
            return f.read().strip()

    def open_fds(self):
        """The program's open file descriptors: {fd: target}."""
        base = "/proc/%d/fd" % self.pid
        fds = {}
        for name in os.listdir(base):
            try:
                fds[int(name)] = os.readlink(os.path.join(base, name))
            except OSError:
                pass
        return fds

    def _status_kb(self, field):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    def resident_kb(self):
        return self._status_kb("VmRSS")

    def peak_resident_kb(self):
        """The most resident memory the process has had so far (VmHWM), in KiB."""
        return self._status_kb("VmHWM")

    def record_output(self):
        """Marks where output() begins: the bytes written into the pane from now on."""
        self._output_from = os.path.getsize(self._file("stream"))

    def output(self):
        """The bytes written to the pane since record_output()."""
        if self._output_from is None:
            return b""
        return self.recording()[self._output_from:]

    def resize(self, width, height):
        """Resizes the pane; the replay takes the resize after the bytes recorded so far."""
        self._resizes.append((os.path.getsize(self._file("stream")), width, height))
        self.tmux_run("resize-window", "-t", self.target, "-x", str(width), "-y", str(height))


def new_mark():
    """A mark for the environment of the processes of one run: "NAME=value"."""
    return "%s=%s" % (SESSION_MARK, os.path.join(TEST_FOLDER, "run-" + uuid.uuid4().hex))


def process_alive(pid):
    """Whether the process exists and has not ended (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def marked_processes(mark):
    """The processes whose environment holds `mark`, a "NAME=value" (zombies have none)."""
    mark = mark.encode()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if mark in f.read().split(b"\0"):
                    found.append(int(name))
        except OSError:
            pass
    return found


def end_marked(mark):
    """Kills every process that carries the mark, until none is left or a while has passed;
    returns those still there, as (pid, command line)."""
    survivors = leftovers.kill_until_gone(lambda: marked_processes(mark), rounds=100)
    return [(pid, _command_line(pid)) for pid in survivors]


def describe(processes):
    return "; ".join("%d %s" % process for process in processes)


def start_on_pty(argv, env=None, cwd=None, ignore_hangup=False):
    """The program on a pseudo-terminal of ROWS x COLUMNS of its own, without tmux: its
    controlling terminal, in a session of its own, with PATH, LANG=C.UTF-8,
    TERM=xterm-256color, the sanitizers' settings and a mark of the run in its environment, and
    `env` over them. Returns (proc, master, slave, mark); the caller closes both ends, and
    end_marked(mark) ends all the run started."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                "TERM": "xterm-256color"}
    full_env.update({n: os.environ[n] for n in SANITIZER_VARIABLES if n in os.environ})
    mark = new_mark()
    name, value = mark.split("=", 1)
    full_env[name] = value
    full_env.update(env or {})

    def child_setup():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if ignore_hangup:
            signal.signal(signal.SIGHUP, signal.SIG_IGN)

    proc = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                            env=full_env, preexec_fn=child_setup, close_fds=True)
    return proc, master, slave, mark


def run_command(argv, timeout=None, env=None, stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=None, user=None):
    """subprocess.run for a program that may start others: it runs in a session of its own
    (as the user and group ids `user` if given), and at its end, on the timeout or on any
    failure, every process it started is killed, not only the first. Returns a
    CompletedProcess of bytes, with `rusage` the program's own resource usage; fails when the
    program outlasts the timeout (TIMEOUT unless given) or a process it started survives its
    end."""
    mark = new_mark()
    name, value = mark.split("=", 1)
    env = dict(os.environ if env is None else env)
    env[name] = value
    deadline = time.monotonic() + (timeout or TIMEOUT)
    ids = {} if user is None else {"user": user[0], "group": user[1], "extra_groups": []}
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=stdin, stdout=stdout, stderr=stderr,
                            start_new_session=True, **ids)
    streams = {"stdout": proc.stdout, "stderr": proc.stderr}
    taken = {key: [] for key in streams}
    readers = [threading.Thread(target=lambda f=f, into=taken[key]: into.append(f.read()),
                                daemon=True) for key, f in streams.items() if f is not None]
    for reader in readers:
        reader.start()
    usage = None
    try:
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                proc.returncode = os.waitstatus_to_exitcode(status)
                break
            if time.monotonic() > deadline:
                raise AssertionError("%s did not end within %.0f s" % (
                    argv[0], timeout or TIMEOUT))
            time.sleep(POLL)
    finally:
        survivors = end_marked(mark)
        if proc.returncode is None:
            proc.kill()
            proc.wait()
        for reader in readers:
            reader.join()
        for f in streams.values():
            if f is not None:
                f.close()
    if survivors:
        raise AssertionError("processes started by %s survived it: %s" % (
            argv[0], describe(survivors)))
    result = subprocess.CompletedProcess(argv, proc.returncode,
                                         *(b"".join(taken[key]) if streams[key] else None
                                           for key in ("stdout", "stderr")))
    result.rusage = usage
    return result


def _command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "(ended)"


class SessionTest(unittest.TestCase):
    """A TestCase whose sessions are closed after each test."""

    def start(self, command, **kwargs):
        session = Session(command, **kwargs)
        self.addCleanup(session.close)
        return session

    def make_dir(self):
        """A temporary directory, removed after the test."""
        path = tempfile.mkdtemp(prefix="kestrova-e2e-dir-")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def assert_ended(self, session, status):
        """Waits for the end and checks the exit status and that the terminal settings are
        as before; with an end marker, also that the program left the cursor shown,
        autowrap on, the normal screen and the terminal's own colours. Returns the last
        screen."""
        self.assertEqual(session.wait_exit(), status, "exit status")
        self.assertEqual(session.stty_after(), session.stty_before(),
                         "the terminal settings differ after the program")
        if not session.end_marker:
            return session.screen()
        screen = session.wait_for_text(session.end_marker)
        self.assertTrue(screen.cursor_visible, "the cursor is left hidden")
        self.assertTrue(screen.autowrap, "autowrap is left off")
        self.assertFalse(screen.alternate)
        row, column = screen.find(session.end_marker)
        marker = screen.cell(row, column)
        self.assertEqual((marker.fg, marker.bg, marker.blink, marker.bold),
                         (None, None, False, False), "colours are left set")
        return screen


def main():
    """Runs the tests of the calling module; the exit status is non-zero on any failure."""
    unittest.main(module="__main__", verbosity=2)
