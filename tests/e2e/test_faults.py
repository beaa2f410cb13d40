"""Faults through the real programs: data files that are no regular files or are huge, signals
and hang-ups at every wait, a paste far longer than the line, input that ends at every wait, a
resize storm, and program files that cannot be started. Each ends in the guide's own report, a
loader message or the signal, with the terminal's settings as they were."""

import fcntl
import os
import pty
import re
import select
import shlex
import signal
import socket
import struct
import subprocess
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402

PROMPT = "  Make Selection   "
PROMPT_CURSOR = (21, 32 + len(PROMPT))
PAUSE = "Hit any key to return to system"
PAGE_WAIT = "Press any key to continue . . ."
HOTELS = "********************** HOTELS *********************"
MUSEUMS = "********************* MUSEUMS *********************"
MUSEUM_PAGES = 13
LINE_LIMIT = 255
FIELD_LIMIT = 32766
MiB = 1 << 20
GiB = 1 << 30
# A reader that held a huge file, or a field past its limit, would need at least this much more
# memory than the same listing over its shipped files; the files below are far larger.
MEMORY_ALLOWANCE_KB = 8 * 1024


def report_pattern(message, module="VELA    "):
    return re.compile(re.escape("%s in module %s at address " % (message, module)) +
                      r"[0-9A-F]{4}:[0-9A-F]{4}")


def report_row(screen, message, module="VELA    "):
    """The row of the error report with this message, or None."""
    pattern = report_pattern(message, module)
    for row, line in enumerate(screen.texts(), 1):
        if pattern.search(line):
            return row
    return None


def wait_main_menu(session, timeout=None):
    return session.wait_for(lambda s: s.cursor == PROMPT_CURSOR and s.text(21, 32) ==
                            PROMPT + " " * 30 and s.contains("MAIN MENU"), "the main menu",
                            timeout)


def wait_report(session, message, module="VELA    ", timeout=None):
    return session.wait_for(lambda s: report_row(s, message, module) is not None,
                            "the report %r in %r" % (message, module), timeout)


def answer(session, text):
    session.type(text)
    session.keys("Enter")


class FaultTest(kt.SessionTest):

    def work(self, leave_out=(), files=None):
        """A folder with the guide's programs and data files, for one test to spoil."""
        return kt.copy_guide(self.make_dir(), leave_out, files)

    def start_vela(self, work, command=None, **kwargs):
        """vela in `work` (a command string may redirect its streams), at its main menu."""
        session = self.start(command or [os.path.join(work, "vela")], cwd=work,
                             end_marker="#", **kwargs)
        return session, wait_main_menu(session)

    def assert_report_then_end(self, session, message, status, module="VELA    "):
        """The report, the pause below it, and the end after a key with `status`."""
        screen = wait_report(session, message, module)
        row = report_row(screen, message, module)
        screen = session.wait_for_text(PAUSE)
        self.assertEqual(screen.find(PAUSE), (min(row, 22) + 2, 1), screen.dump())
        session.type("x")
        return self.assert_ended(session, status)


class DataFileTest(FaultTest):

    def test_a_name_that_is_no_regular_file_is_refused_and_never_waited_on(self):
        def fifo(path):
            os.mkfifo(path)

        def directory(path):
            os.mkdir(path)

        def device(path):
            os.symlink("/dev/zero", path)

        def link_to_fifo(path):
            os.mkfifo(path + ".fifo")
            os.symlink(os.path.basename(path) + ".fifo", path)

        def unix_socket(path):
            listener = socket.socket(socket.AF_UNIX)
            listener.bind(path)
            self.addCleanup(listener.close)

        kinds = (("a directory", directory), ("a FIFO with no writer", fifo),
                 ("/dev/zero linked under the name", device),
                 ("a link to a FIFO", link_to_fifo), ("a socket", unix_socket))
        # The hotels' name file is the first one opened; the museums' phone file is the third,
        # with two channels already open.
        for what, make in kinds:
            for program, name, module in (("vela", "HOTEL.DAT", "VELA    "),
                                          ("velb", "MUSEUMFO.DAT", "VELB    ")):
                with self.subTest(what=what, program=program):
                    work = self.work(leave_out=[name])
                    make(os.path.join(work, name))
                    if program == "vela":
                        session, _ = self.start_vela(work)
                        answer(session, "5")
                    else:
                        session = self.start([os.path.join(work, "velb")], cwd=work,
                                             end_marker="#")
                    self.assert_report_then_end(session, "Path/File access error", 75, module)
                    session.close()

    def test_huge_data_files_keep_memory_bounded(self):
        with open(os.path.join(kt.guide_dir(), "HOTEL.DAT"), "rb") as f:
            content = f.read()

        # The first page over the shipped files, and the memory that took.
        work = self.work()
        session, _ = self.start_vela(work)
        answer(session, "5")
        page = session.wait_for_text(PAGE_WAIT, row=20)
        baseline_kb = session.peak_resident_kb()
        session.close()

        def hole_after(f):
            f.write(content)
            f.truncate(4 * GiB)

        def hole_before(f):
            f.truncate(GiB)
            f.seek(GiB)
            f.write(content)

        def blanks_before(f):
            f.write(b" " * (16 * MiB) + content)

        def long_line(f):
            f.write(b"N" * (16 * MiB) + b"\r\n" + content)

        def long_quoted(f):
            f.write(b'"' + b"N" * (16 * MiB) + b'"\r\n' + content)

        def one_field_too_many(f):
            f.write(b"N" * (FIELD_LIMIT + 1) + b"\r\n" + content)

        def longest_field(f):
            f.write(b"N" * FIELD_LIMIT + b"\r\n" + content)

        # (what, how HOTEL.DAT is written, the error, or None for the listing's first page)
        cases = (
            ("4 GiB, sparse after the 47 fields", hole_after, None),
            ("a sparse hole of 1 GiB (NULs) before the first field", hole_before, None),
            ("16 MiB of blanks before the first field", blanks_before, None),
            ("a line of 16 MiB", long_line, "Illegal function call"),
            ("a quoted field of 16 MiB", long_quoted, "Illegal function call"),
            ("a field of 32767 characters", one_field_too_many, "Illegal function call"),
        )
        for what, write, error in cases:
            with self.subTest(what):
                work = self.work(leave_out=["HOTEL.DAT"])
                with open(os.path.join(work, "HOTEL.DAT"), "wb") as f:
                    write(f)
                session, _ = self.start_vela(work)
                answer(session, "5")
                # Reading through a gigabyte takes seconds; only a hang reaches this.
                if error is None:
                    screen = session.wait_for_text(PAGE_WAIT, row=20, timeout=max(kt.TIMEOUT, 120))
                    self.assertTrue(screen.same_picture(page), screen.dump())
                else:
                    screen = wait_report(session, error, timeout=max(kt.TIMEOUT, 120))
                    kt.assert_text(screen, 2, 10, HOTELS)
                self.assertLess(session.peak_resident_kb(), baseline_kb + MEMORY_ALLOWANCE_KB,
                                "peak resident memory (KiB) against %d over the shipped files"
                                % baseline_kb)
                session.close()

        # The longest field there may be, 32766 characters, is no error: the page is shown.
        work = self.work(leave_out=["HOTEL.DAT"])
        with open(os.path.join(work, "HOTEL.DAT"), "wb") as f:
            longest_field(f)
        session, _ = self.start_vela(work)
        answer(session, "5")
        screen = session.wait_for_text(PAGE_WAIT)
        self.assertIsNone(report_row(screen, "Illegal function call"), screen.dump())


class SignalTest(FaultTest):

    def at_wait(self, work, wait):
        """A session waiting at the named wait."""
        session, _ = self.start_vela(work)
        if wait == "the main-menu prompt":
            session.type("12")
            session.wait_for_text(PROMPT + "12", row=21)
        elif wait == "a listing's key wait":
            answer(session, "5")
            screen = session.wait_for_text(PAGE_WAIT, row=20)
            session.type("x")
            session.wait_still(since=screen)
        elif wait == "velb's key wait, after the hand-off":
            pid = session.pid
            answer(session, "3")
            session.wait_for_text(MUSEUMS, row=2)
            self.assertTrue(session.executable().endswith("/velb"))
            self.assertEqual(session.pid, pid)
        elif wait == "the error pause":
            os.remove(os.path.join(work, "HOTEL.DAT"))
            answer(session, "5")
            session.wait_for_text(PAUSE)
        return session

    def test_signals_from_outside_give_the_terminal_back(self):
        waits = ("the main-menu prompt", "a listing's key wait",
                 "velb's key wait, after the hand-off", "the error pause")
        for wait in waits:
            for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGSEGV):
                with self.subTest(wait=wait, signal=sig.name):
                    session = self.at_wait(self.work(), wait)
                    session.kill(sig)
                    # The shell sees the program killed by the signal: 128 + its number.
                    self.assert_ended(session, 128 + sig)
                    session.close()

    def test_killed_by_the_signal_itself(self):
        # Seen by the parent, not through a shell: the program is killed by the signal (not
        # an exit with a status of 128 and more), and its terminal is as it was.
        work = self.work()
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGSEGV):
            with self.subTest(signal=sig.name):
                run = PtyRun(self, [os.path.join(work, "vela")], work)
                run.wait_for(b"Make Selection")
                self.assertNotEqual(run.settings(), run.settings_before, "not in raw mode")
                run.proc.send_signal(sig)
                self.assertEqual(run.wait(), -sig)
                self.assertEqual(run.settings(), run.settings_before)

    def test_the_terminal_hanging_up(self):
        work = self.work()
        # The terminal is the program's controlling terminal: it is ended by SIGHUP, at a
        # prompt and while a listing waits.
        for keys, wait in ((b"", b"Make Selection"), (b"5\r", PAGE_WAIT.encode())):
            with self.subTest(wait=wait.decode()):
                run = PtyRun(self, [os.path.join(work, "vela")], work)
                run.wait_for(b"Make Selection")
                sent = len(run.output())
                run.send(keys)
                run.wait_for(wait, after=sent if keys else 0)
                run.hang_up()
                self.assertEqual(run.wait(), -signal.SIGHUP)

        # Under nohup the hang-up only ends the input: every wait then ends, and the program
        # comes to an end of its own, not a spin.
        os.remove(os.path.join(work, "HOTEL.DAT"))
        for keys, wait, status in ((b"", b"Make Selection", 62),
                                   (b"8\r", PAGE_WAIT.encode(), 62),
                                   (b"5\r", PAUSE.encode(), 53)):
            with self.subTest(wait=wait.decode(), nohup=True):
                run = PtyRun(self, [os.path.join(work, "vela")], work, ignore_hangup=True)
                run.wait_for(b"Make Selection")
                sent = len(run.output())
                run.send(keys)
                run.wait_for(wait, after=sent if keys else 0)
                run.hang_up()
                self.assertEqual(run.wait(), status)
                self.assertLess(run.cpu_seconds(), 5.0, "the program spun after the hang-up")


class KeyboardTest(FaultTest):

    def test_paste_far_longer_than_the_line(self):
        work = self.work()
        session, menu = self.start_vela(work)
        pasted = "".join("%d" % (i % 10) for i in range(10000))
        session.record_output()
        session.paste(pasted)
        # The line holds its first 255 characters, echoed from the prompt on over four rows.
        screen = session.wait_for(lambda s: s.cursor == (24, 66), "the cursor after 255")
        screen = session.wait_still()
        echoed = screen.text(21, 51) + screen.text(22) + screen.text(23) + screen.text(24, 1, 65)
        self.assertEqual(echoed, pasted[:LINE_LIMIT])
        self.assertEqual(screen.text(24, 66).strip(), "", screen.dump())
        self.assertEqual(screen.cursor, (24, 66))
        output = session.output()
        self.assertIn(b"\a", output, "no bell for the characters over 255")
        # The bells and the echo go out with the frames, not one write per key.
        self.assertLess(len(output), len(pasted), "the paste made more output than it had keys")
        # Responsive afterwards: Esc erases the line, and 5 opens the hotels.
        session.keys("Escape")
        screen = session.wait_for(lambda s: s.cursor == PROMPT_CURSOR, "the erased line")
        self.assertEqual(screen.text(21, 51).strip() + screen.text(22).strip(), "")
        answer(session, "5")
        session.wait_for_text(HOTELS, row=2)
        session.wait_for_text(PAGE_WAIT, row=20)

    def test_resize_storm_while_a_page_is_drawn(self):
        work = self.work()
        # The second hotels page, drawn in peace.
        session, _ = self.start_vela(work)
        answer(session, "5")
        first = session.wait_for_text(PAGE_WAIT, row=20)
        session.type("x")
        second = session.wait_still(since=first)
        session.close()

        session, _ = self.start_vela(work)
        pid = session.pid
        answer(session, "5")
        session.wait_for_text(PAGE_WAIT, row=20)
        session.type("x")  # the second page is drawn while the window changes
        sizes = ((79, 25), (80, 24), (20, 5), (132, 50), (81, 26), (1, 1), (80, 25), (200, 60),
                 (40, 25), (80, 100))
        for i in range(60):
            width, height = sizes[i % len(sizes)]
            session.resize(width, height)
        session.resize(80, 25)
        screen = session.wait_for(lambda s: s.width == 80 and s.height == 25 and
                                  s.contains(PAGE_WAIT), "the page at 80x25")
        screen = session.wait_still()
        kt.assert_picture(screen, picture_of(second))
        self.assertEqual(screen.cursor, second.cursor)
        self.assertEqual(session.pid, pid)
        # And the keyboard still works: the next key turns the page.
        session.type("x")
        session.wait_still(since=screen)
        self.assertFalse(session.ended())


class InputEndTest(FaultTest):

    def test_input_at_its_end_at_every_wait(self):
        # Keys from a file that ends: every prompt then ends with 62 and every key wait ends;
        # with input that is not the console there is no error pause. (what, the program, the
        # keys, the files left out, the status, the report's message and module, a text shown)
        ended = "Input past end of file"
        cases = (
            ("the main-menu prompt", "vela", b"", [], 62, ended, "VELA    ", "MAIN MENU"),
            ("the theatre menu's prompt", "vela", b"1\r", [], 62, ended, "VELA    ",
             "THEATER MENU"),
            ("the exit menu's prompt", "vela", b"14\r", [], 62, ended, "VELA    ", "EXIT MENU"),
            ("the hotels' key waits, then the prompt", "vela", b"5\r", [], 62, ended,
             "VELA    ", "MAIN MENU"),
            ("the hand-off, velb's key waits, vela's prompt", "vela", b"3\r", [], 62, ended,
             "VELA    ", "MAIN MENU"),
            ("velb's 13 key waits, then the hand-off", "velb", b"", ["vela"], 53,
             "File not found", "VELB    ", MUSEUMS),
            ("a fatal error with no pause", "vela", b"5\r", ["HOTEL.DAT"], 53, "File not found",
             "VELA    ", HOTELS),
        )
        for what, program, keys, missing, status, message, module, shown in cases:
            with self.subTest(what):
                work = self.work(leave_out=missing)
                with open(os.path.join(work, "keys"), "wb") as f:
                    f.write(keys)
                session = self.start("%s < keys" % shlex.quote(os.path.join(work, program)),
                                     cwd=work, end_marker="#")
                screen = self.assert_ended(session, status)
                self.assertIsNotNone(report_row(screen, message, module), screen.dump())
                self.assertTrue(screen.contains(shown), screen.dump())
                self.assertFalse(screen.contains(PAUSE), screen.dump())
                if keys == b"5\r" and not missing:
                    # The main menu after a listing: cleared in its yellow on black.
                    self.assertEqual(screen.cell(1, 1).attribute, kt.attribute(14, 0))
                session.close()

    def test_standard_input_closed_at_a_terminal(self):
        # Drawing on the terminal with no standard input at all: the prompt ends with 62.
        work = self.work()
        session = self.start("%s <&-" % shlex.quote(os.path.join(work, "vela")), cwd=work,
                             end_marker="#")
        screen = self.assert_ended(session, 62)
        self.assertIsNotNone(report_row(screen, "Input past end of file"), screen.dump())

    def test_no_terminal_at_all(self):
        # A new session without a controlling terminal, the output to a file: the report is
        # all there is, for input at its end, closed, or ending after a listing.
        work = self.work()
        vela = os.path.join(work, "vela")
        for what, command in (("at its end", "exec %s </dev/null >out"),
                              ("closed", "exec %s <&- >out"),
                              ("ending after the hotels", "printf '5\\r' | %s >out")):
            with self.subTest(what):
                status = subprocess.run(["sh", "-c", command % shlex.quote(vela)], cwd=work,
                                        start_new_session=True, stdin=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, timeout=kt.TIMEOUT).returncode
                self.assertEqual(status, 62)
                with open(os.path.join(work, "out"), "rb") as f:
                    output = f.read().decode("latin-1")
                self.assertRegex(output, r"\A\r\n" + report_pattern(
                    "Input past end of file").pattern + r"\r\n\Z")


class HandOffTest(FaultTest):

    def test_a_program_file_that_cannot_be_started(self):
        def not_executable(path):
            os.chmod(path, 0o644)

        def directory(path):
            os.remove(path)
            os.mkdir(path)

        def text_file(path):
            with open(path, "w") as f:
                f.write("This is the museum program.\n")
            os.chmod(path, 0o755)

        def missing(path):
            os.remove(path)

        # (what, the report's message and status, or the loader message)
        cases = (("not executable", not_executable, "Path/File access error", 75),
                 ("a directory", directory, "Path/File access error", 75),
                 ("missing", missing, "File not found", 53),
                 ("a text file with the execute bit", text_file, None, 255))
        for what, spoil, message, status in cases:
            with self.subTest(velb=what):
                work = self.work()
                spoil(os.path.join(work, "velb"))
                session, _ = self.start_vela(work)
                answer(session, "3")
                if message:
                    self.assert_report_then_end(session, message, status)
                    continue
                # The old program is gone: the loader's message is all, with no pause.
                screen = session.wait_for_text("- bad format on exec")
                row, column = screen.find("run-time error R6006")
                self.assertEqual((row, column), (23, 1), screen.dump())
                kt.assert_text(screen, 24, 1, "- bad format on exec")
                screen = self.assert_ended(session, status)
                self.assertFalse(screen.contains(PAUSE))
                session.close()

    def test_no_file_handle_left(self):
        # With five descriptors allowed, the terminal's three and the wake pipe's two take
        # them all: a data file cannot be opened (53), nor the program file looked at (67).
        work = self.work()
        with open(os.path.join(work, "vela"), "rb") as f:
            if b"__ubsan_handle_dynamic_type_cache_miss" in f.read():
                self.skipTest("the undefined-behaviour sanitizer's vptr check opens a pipe of "
                              "its own, so with no descriptor left it fails on every new type")
        command = "sh -c %s" % shlex.quote("ulimit -n 5 && exec %s" % shlex.quote(
            os.path.join(work, "vela")))
        for item, message, status in (("5", "File not found", 53),
                                      ("3", "Too many files", 67)):
            with self.subTest(item=item):
                session, _ = self.start_vela(work, command)
                answer(session, item)
                self.assert_report_then_end(session, message, status)
                session.close()

    def test_vela_missing_when_the_museums_hand_back(self):
        work = self.work(leave_out=["vela"])
        session = self.start([os.path.join(work, "velb")], cwd=work, end_marker="#")
        screen = session.wait_for_text(PAGE_WAIT)
        session.type("x" * MUSEUM_PAGES)
        self.assert_report_then_end(session, "File not found", 53, "VELB    ")


def picture_of(screen):
    """A Picture of a captured screen, to compare another capture with it cell by cell."""
    p = kt.Picture(screen.width, screen.height)
    for r in range(1, screen.height + 1):
        for c in range(1, screen.width + 1):
            cell = screen.cell(r, c)
            p.chars[r - 1][c - 1] = cell.char
            p.attrs[r - 1][c - 1] = cell.attribute
    return p


class PtyRun:
    """A program on a pseudo-terminal of 80x25 of its own, without tmux, so that the test can
    hang the terminal up and see how the program ended. The pty is the program's controlling
    terminal; the test answers its cursor-position request and keeps all it writes."""

    def __init__(self, test, argv, cwd, ignore_hangup=False):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", kt.ROWS, kt.COLUMNS, 0, 0))
        self.settings_before = termios.tcgetattr(slave)

        def child_setup():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if ignore_hangup:
                signal.signal(signal.SIGHUP, signal.SIG_IGN)

        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "TERM": "xterm-256color"}
        env.update({n: os.environ[n] for n in kt.SANITIZER_VARIABLES if n in os.environ})
        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                     env=env, preexec_fn=child_setup, close_fds=True)
        self.slave = slave  # kept, to read the terminal's settings
        self.master = master
        self.data = bytearray()
        self.lock = threading.Lock()
        self.stop = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        test.addCleanup(self.close)

    def _read(self):
        while not self.stop:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.data += chunk
            if b"\x1b[6n" in chunk:
                os.write(self.master, b"\x1b[1;1R")

    def output(self):
        with self.lock:
            return bytes(self.data)

    def wait_for(self, text, after=0, timeout=None):
        deadline = time.monotonic() + (timeout or kt.TIMEOUT)
        while text not in self.output()[after:]:
            if time.monotonic() > deadline:
                raise AssertionError("%r did not appear within %.0f s; the output ends %r" % (
                    text, timeout or kt.TIMEOUT, self.output()[-300:]))
            time.sleep(kt.POLL)
        time.sleep(kt.QUIET)  # the program is now at its wait

    def send(self, data):
        if data:
            os.write(self.master, data)

    def settings(self):
        return termios.tcgetattr(self.slave)

    def hang_up(self):
        self.stop = True
        self.reader.join()
        os.close(self.slave)
        os.close(self.master)
        self.master = None

    def wait(self):
        """Waits for the end; the exit status, negative for the signal that killed it."""
        deadline = time.monotonic() + kt.TIMEOUT
        while True:
            pid, status, usage = os.wait4(self.proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end within %.0f s" % kt.TIMEOUT)
            time.sleep(kt.POLL)
        self.usage = usage
        self.proc.returncode = (-os.WTERMSIG(status) if os.WIFSIGNALED(status)
                                else os.WEXITSTATUS(status))
        return self.proc.returncode

    def cpu_seconds(self):
        """The processor time the ended program used, user and system."""
        return self.usage.ru_utime + self.usage.ru_stime

    def close(self):
        if self.master is not None:
            self.hang_up()
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


if __name__ == "__main__":
    kt.main()
