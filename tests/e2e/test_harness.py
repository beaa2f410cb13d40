"""The harness itself, on small shell programs instead of the guide: the cells that tmux's
capture leaves out come with their backgrounds from the replay, the replay follows a resize, a
difference between the two views names the cell and what each view shows, and a session ends
every process it started, wherever that went."""

import os
import shlex
import signal
import sys
import time
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402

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


if __name__ == "__main__":
    kt.main()
