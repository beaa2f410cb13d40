"""The console's start and give-back, with the test playing the terminal on a pseudo-terminal
of its own (no tmux between): the start-up query goes out in one write with the reset of the
input modes, the first frame in the next; xterm itself is asked for its tab stops in that same
write, and exactly the stops it answered with are given back."""

import os
import re
import select
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402

CURSOR_REQUEST = b"\x1b[6n"
TAB_STOP_REQUEST = b"\x1b[2$w"
MODES_RESET = b"\x1b[?9;1000;1002;1003;1005;1006;1015;2004l"
PROMPT = b"Press any key to end: "
# The stops a user set (tabs 5,13,40 in a shell), as xterm reports them.
TAB_STOP_REPORT = b"\x1bP2$u5/13/40\x1b\\"
# Those stops given back: cleared, then set at columns 5, 13 and 40, the cursor kept.
EXACT_STOPS = b"\x1b7\x1b[3g\r\x1b[4C\x1bH\x1b[8C\x1bH\x1b[27C\x1bH\x1b8"
# One every 8 columns across the 80 columns.
FIRST_STOPS = b"\x1b7\x1b[3g\r" + b"\x1b[8C\x1bH" * 9 + b"\x1b8"
CLEAR_TAB_STOPS = b"\x1b[3g"


class PlayedTerminal:
    """The test card on a pseudo-terminal of 80x25, optionally under strace; the test answers
    the position requests (row 1, column 1) and, when told to, the tab stop request, and keeps
    everything the program writes."""

    def __init__(self, test, env, tab_stops=None, trace=None):
        card = kt.program(os.path.join(kt.bin_dir(), "programs", "test_card"))
        argv = [card]
        if trace:
            strace = shutil.which("strace")
            if not strace:
                raise RuntimeError("strace is not installed: the write count needs it "
                                   "(apt-get install strace)")
            argv = [strace, "-qq", "-e", "trace=write", "-e", "signal=none", "-s", "65536",
                    "-xx", "-o", trace] + argv
        self.proc, self.master, slave, self.mark = kt.start_on_pty(argv, env)
        os.close(slave)
        self.tab_stops = tab_stops
        self.data = bytearray()
        self.answered = 0
        test.addCleanup(self.close)

    def pump(self, until, what):
        """Reads and answers until until(output) holds."""
        deadline = time.monotonic() + kt.TIMEOUT
        while not until(bytes(self.data)):
            if time.monotonic() > deadline:
                raise AssertionError("%s did not come within %.0f s; the output ends %r" % (
                    what, kt.TIMEOUT, bytes(self.data[-300:])))
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            self.data += chunk
            requests = self.data.count(CURSOR_REQUEST)
            while self.answered < requests:
                self.answered += 1
                answer = b"\x1b[1;1R"
                if self.answered == 1 and self.tab_stops is not None:
                    answer = self.tab_stops + answer  # xterm answers in order
                os.write(self.master, answer)

    def send(self, data):
        os.write(self.master, data)

    def wait(self):
        deadline = time.monotonic() + kt.TIMEOUT
        while self.proc.poll() is None:
            self.pump(lambda _: False if self.proc.poll() is None else True, "the end")
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end")
        self.drain()
        return self.proc.returncode

    def drain(self):
        while True:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if not ready:
                return
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            self.data += chunk

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.master is not None:
            os.close(self.master)
            self.master = None
        survivors = kt.end_marked(self.mark)
        if survivors:
            raise AssertionError("processes of the run survived its end: " +
                                 kt.describe(survivors))


WRITE = re.compile(r'^write\(1, "((?:\\x[0-9a-f]{2})*)"')


def terminal_writes(trace):
    """The bytes of each write to standard output, in order, from an strace log."""
    writes = []
    with open(trace, encoding="latin-1") as log:
        for line in log:
            m = WRITE.match(line)
            if m:
                writes.append(bytes(int(h, 16) for h in re.findall(r"\\x([0-9a-f]{2})",
                                                                    m.group(1))))
    return writes


class StartTest(unittest.TestCase):

    def test_two_writes_at_start_then_one_per_frame(self):
        # (the terminal, its environment): with the REP probe, and xterm itself asked for its
        # tab stops.
        for what, env in (("xterm-256color", {}), ("xterm itself", {"XTERM_VERSION": "388"})):
            with self.subTest(what):
                scratch = tempfile.mkdtemp(prefix="kestrova-e2e-trace-")
                self.addCleanup(shutil.rmtree, scratch, True)
                trace = os.path.join(scratch, "trace")
                terminal = PlayedTerminal(self, env, trace=trace)
                terminal.pump(lambda out: PROMPT in out, "the test card")
                terminal.send(b"x")
                self.assertEqual(terminal.wait(), 0)
                writes = terminal_writes(trace)
                self.assertEqual(len(writes), 3, [w[:60] for w in writes])
                query, frame, end = writes
                # The reset of the input modes, the keypad's mode and the query.
                self.assertTrue(query.startswith(MODES_RESET + b"\x1b[?1h\x1b="), query)
                self.assertIn(CURSOR_REQUEST, query)
                self.assertNotIn(CURSOR_REQUEST, frame)
                self.assertIn(PROMPT, frame)
                self.assertTrue(end.startswith(b"\x1b[?7h"), end)
                self.assertEqual(TAB_STOP_REQUEST in query, what == "xterm itself")


class TabStopTest(unittest.TestCase):

    def end_by_signal(self, env, tab_stops=None, late=False):
        """The test card ended by SIGTERM: everything it wrote. The signal's restore sets
        back the stops the terminal reported. A late report comes once the card is drawn: it is no key either,
        so the card still waits."""
        terminal = PlayedTerminal(self, env, None if late else tab_stops)
        terminal.pump(lambda out: PROMPT in out, "the test card")
        if late:
            terminal.send(tab_stops)
            time.sleep(0.3)
            self.assertIsNone(terminal.proc.poll(), "the late report ended the card as a key")
        terminal.proc.send_signal(signal.SIGTERM)
        self.assertEqual(terminal.wait(), -signal.SIGTERM)
        return bytes(terminal.data)

    def test_the_stops_xterm_reports_are_given_back(self):
        output = self.end_by_signal({"XTERM_VERSION": "388"}, TAB_STOP_REPORT)
        self.assertEqual(output.count(TAB_STOP_REQUEST), 1)
        # Asked ahead of the position, in the start-up query's write.
        self.assertLess(output.index(TAB_STOP_REQUEST), output.index(CURSOR_REQUEST))
        self.assertIn(EXACT_STOPS, output)
        self.assertNotIn(FIRST_STOPS, output)

    def test_elsewhere_no_stop_is_touched(self):
        # Without the stops the terminal had, none can be given back exactly: the guide sets
        # none and clears none (the user's own, as `tabs -4` sets them, stay), and uses no tab.
        # (what, the environment, the report sent, sent only after the position's answer)
        cases = (("xterm, no answer", {"XTERM_VERSION": "388"}, None, False),
                 ("xterm, an answer after the wait", {"XTERM_VERSION": "388"},
                  TAB_STOP_REPORT, True),
                 ("not xterm itself", {}, None, False),
                 ("xterm through tmux", {"XTERM_VERSION": "388", "TMUX": "/tmp/x,1,0"},
                  None, False),
                 ("xterm through GNU screen", {"XTERM_VERSION": "388", "STY": "1.pts"},
                  None, False))
        for what, env, report, late in cases:
            with self.subTest(what):
                output = self.end_by_signal(env, report, late)
                self.assertEqual(TAB_STOP_REQUEST in output, "XTERM_VERSION" in env and
                                 "TMUX" not in env and "STY" not in env)
                self.assertNotIn(CLEAR_TAB_STOPS, output)
                self.assertNotIn(b"\x1bH", output)
                self.assertNotIn(b"\t", output)


if __name__ == "__main__":
    kt.main()
