"""The harness itself, on small shell programs instead of the guide: the cells that tmux's
capture leaves out come with their backgrounds from the replay, the replay follows a resize, a
difference between the two views names the cell and what each view shows, and a session ends
every process it started, wherever that went."""

import os
import shlex
import signal
import subprocess
import sys
import threading
import time
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402
import leftovers  # noqa: E402

# PC colours of the ANSI backgrounds the programs below use.
BLUE, GREEN, RED = 1, 2, 4


def shell(script):
    """A command that runs the script, then waits for good (until the session ends it)."""
    return "sh -c %s" % shlex.quote(script + "\nexec sleep 1000")


class HarnessTest(kt.SessionTest):

    def test_cells_erased_at_a_line_end_have_their_backgrounds(self):
        # A blue clear, then text with an erase to the line's end (EL) in red, and an erase of
        # five cells (ECH) in green after the text of row 2.
        session = self.start(shell(r"printf '\033[44m\033[2J\033[H\033[41mAB\033[K\r\n"
                                   r"\033[42mC\033[5X'"))
        screen = session.wait_for_text("C", row=2)
        # (row, column, background)
        cells = ((1, 3, RED), (1, 80, RED), (2, 2, GREEN), (2, 6, GREEN), (2, 7, BLUE),
                 (2, 80, BLUE), (25, 1, BLUE), (25, 80, BLUE))
        for row, column, background in cells:
            with self.subTest(row=row, column=column):
                cell = screen.cell(row, column)
                self.assertEqual((cell.char, cell.bg), (" ", background), repr(cell))

    def test_the_replay_takes_a_resize_where_the_pane_had_it(self):
        # Drawn at 80x25, then at 100x30 after the resize: a cell the old size did not have.
        # The cells the resize adds have the default colours in both views.
        session = self.start(shell(r"printf '\033[44m\033[2J'; read line; "
                                   r"printf '\033[30;100H\033[41mZ'"))
        session.wait_still()
        session.resize(100, 30)
        session.wait_for(lambda s: (s.width, s.height) == (100, 30), "the resize")
        session.keys("Enter")
        screen = session.wait_for(lambda s: s.cell(30, 100).char == "Z", "Z in the corner")
        self.assertEqual(screen.cell(30, 100).bg, RED)
        self.assertEqual(screen.cell(30, 99).bg, None)
        self.assertEqual(screen.cell(25, 80).bg, BLUE)

    def test_a_difference_between_the_views_names_the_cell_and_each_view(self):
        session = self.start(shell(r"printf '\033[3;1Hsome text'"))
        session.wait_for_text("some text", row=3)
        # Bytes only the replay gets, as a fault of that view would show.
        session._feed(b"\x1b[3;6HX")
        with self.assertRaises(AssertionError) as caught:
            session.screen()
        message = str(caught.exception)
        self.assertIn("the two views of the pane differ at row 3, column 6", message)
        self.assertIn("tmux shows Cell('t'", message)
        self.assertIn("the replay through libvterm shows Cell('X'", message)

    def test_the_session_ends_every_process_it_started(self):
        # A process gone to a session of its own that ignores the hang-up, and the wrapper's
        # wait after a shell with job control was killed without giving the terminal back
        # (its loop is then no longer in the terminal's foreground process group).
        work = self.make_dir()
        pid_file = os.path.join(work, "escaped")
        cases = (
            ("a process of a session of its own", shell(
                "setsid sh -c 'trap \"\" HUP; echo $$ > %s; exec sleep 1000' &"
                % shlex.quote(pid_file))),
            ("the wrapper after a killed shell", "bash --norc --noprofile -i"),
        )
        for what, command in cases:
            with self.subTest(what):
                session = self.start(command, env={"PS1": "$ "})
                if command.startswith("bash"):
                    session.wait_for_text("$")
                    session.kill(signal.SIGKILL)
                    session.wait_exit()
                else:
                    deadline = time.monotonic() + kt.TIMEOUT
                    while not (os.path.exists(pid_file) and os.path.getsize(pid_file)):
                        self.assertLess(time.monotonic(), deadline, "the process did not start")
                        time.sleep(kt.POLL)
                started = session.processes()
                self.assertTrue(started)
                session.close()
                alive = [pid for pid in started if kt.process_alive(pid)]
                self.assertEqual(alive, [], "processes of the session outlived it")

    def test_a_stopped_server_is_ended_too(self):
        # tmux's kill-server waits for an answer that a stopped server never gives.
        session = self.start(shell("true"))
        server = [pid for pid in session.processes()
                  if kt._command_line(pid).startswith(session.tmux)]
        self.assertEqual(len(server), 1)
        os.kill(server[0], signal.SIGSTOP)
        with mock.patch.object(kt, "TIMEOUT", 1.0):
            closing = threading.Thread(target=session.close, daemon=True)
            closing.start()
            closing.join(10)
        alive = kt.process_alive(server[0])
        kt.end_marked(session.mark)
        self.assertFalse(closing.is_alive(), "the session's end waited for the server")
        self.assertFalse(alive, "the stopped server outlived the session")

    def test_a_command_ends_every_process_it_started(self):
        # A program run outside tmux that leaves a process behind in a session of its own.
        pid_file = os.path.join(self.make_dir(), "escaped")
        quoted = shlex.quote(pid_file)
        result = kt.run_command(["sh", "-c", "setsid sh -c 'trap \"\" HUP; echo $$ > %s; "
                                 "exec sleep 1000' & while [ ! -s %s ]; do sleep 0.01; done"
                                 % (quoted, quoted)])
        self.assertEqual(result.returncode, 0)
        with open(pid_file) as f:
            self.assertFalse(kt.process_alive(int(f.read())),
                             "the process outlived the command")

    def test_a_process_that_survives_the_end_fails_the_test(self):
        session = self.start(shell("setsid sh -c 'trap \"\" HUP; exec sleep 1000' &"))
        deadline = time.monotonic() + kt.TIMEOUT
        while len(session.processes()) < 5:  # the server, cat, the wrapper and two sleeps
            self.assertLess(time.monotonic(), deadline, "the processes did not start")
            time.sleep(kt.POLL)
        # With the kills lost, the escaped process outlives the session's end.
        with mock.patch.object(kt.os, "kill"), self.assertRaises(AssertionError) as caught:
            session.close()
        self.assertIn("processes of the session survived its end", str(caught.exception))
        self.assertIn("sleep 1000", str(caught.exception))
        for pid in session.processes():
            os.kill(pid, signal.SIGKILL)


# A test process that starts an interactive shell in a session, with a job that ignores the
# hang-up, then waits to be ended from outside.
KILLED_TEST = r"""
import sys, time
sys.path.insert(0, sys.argv[1])
import kestrova_tmux as kt
session = kt.Session("bash --norc --noprofile -i", env={"PS1": "$ "})
session.wait_for_text("$")
session.type("(trap '' HUP; exec sleep 1000) &\n")
while len(session.processes()) < 5:  # the server, cat, the wrapper, bash and the sleep
    time.sleep(kt.POLL)
print(kt.TEST_FOLDER, session.mark, flush=True)
time.sleep(1000)
"""


class EndOfTheTestProcessTest(kt.SessionTest):

    def test_what_a_killed_test_started_ends_with_it(self):
        # However the test process ends (CTest's timeout kills it and its children with
        # SIGKILL; an interrupt), the tmux server it started, everything in the session and
        # its folder go too.
        here = os.path.dirname(os.path.abspath(__file__))
        for sig in (signal.SIGKILL, signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                test = subprocess.Popen([sys.executable, "-c", KILLED_TEST, here],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
                mark = None
                try:
                    folder, mark = test.stdout.readline().split()
                    started = kt.marked_processes(mark)
                    self.assertGreaterEqual(len(started), 5)
                    test.send_signal(sig)
                    test.wait()
                    deadline = time.monotonic() + kt.TIMEOUT
                    while kt.marked_processes(mark) or os.path.exists(folder):
                        if time.monotonic() > deadline:
                            self.fail("left after the test process: %s%s" % (
                                kt.describe((pid, kt._command_line(pid))
                                            for pid in kt.marked_processes(mark)),
                                " and " + folder if os.path.exists(folder) else ""))
                        time.sleep(kt.POLL)
                finally:
                    test.kill()
                    test.wait()
                    test.stdout.close()
                    if mark:
                        kt.end_marked(mark)


class LeftoversTest(kt.SessionTest):

    def test_the_last_case_fails_naming_what_a_run_left(self):
        # A process marked under a folder of the run, and the folder; then nothing.
        record = os.path.join(self.make_dir(), "run")
        checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "leftovers.py")
        subprocess.run([sys.executable, checker, "begin", record], check=True)
        with open(record) as f:
            folder = leftovers.run_folder_prefix(f.read().strip()) + "test"
        os.mkdir(folder)
        left = subprocess.Popen(["sleep", "1000"], start_new_session=True,
                                env={kt.SESSION_MARK: os.path.join(folder, "run-1")})
        self.addCleanup(left.wait)
        self.addCleanup(left.kill)
        check = subprocess.run([sys.executable, checker, "check", record], text=True,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=dict(os.environ, KESTROVA_E2E_GUARD_WAIT="0.5"))
        self.assertEqual(check.returncode, 1)
        self.assertIn("left running: %d sleep 1000" % left.pid, check.stderr)
        self.assertIn("left behind: %s" % folder, check.stderr)
        left.wait(timeout=kt.TIMEOUT)
        self.assertFalse(os.path.exists(folder))
        # What is left is ended by that check: the next finds nothing.
        subprocess.run([sys.executable, checker, "begin", record], check=True)
        check = subprocess.run([sys.executable, checker, "check", record], text=True,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual((check.returncode, check.stderr), (0, ""))


if __name__ == "__main__":
    kt.main()
