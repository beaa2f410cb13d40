"""Faults through the real programs: data files that are no regular files or are huge, signals
and hang-ups at every wait, a paste far longer than the line, input that ends at every wait, a
resize storm, and program files that cannot be started. Each ends in the guide's own report, a
loader message or the signal, with the terminal's settings as they were."""

import os
import re
import select
import shlex
import signal
import socket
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

        def nuls_only(f):
            f.truncate(4 * GiB)

        def longest_blanks_before(f):
            f.write(b" " * (FIELD_LIMIT - len(content.split(b"\r\n")[0])) + content)

        def long_line(f):
            f.write(b"N" * (16 * MiB) + b"\r\n" + content)

        def long_quoted(f):
            f.write(b'"' + b"N" * (16 * MiB) + b'"\r\n' + content)

        def one_field_too_many(f):
            f.write(b"N" * (FIELD_LIMIT + 1) + b"\r\n" + content)

        def longest_field(f):
            f.write(b"N" * FIELD_LIMIT + b"\r\n" + content)

        # (what, how HOTEL.DAT is written, the error, or None for the listing's first page).
        # Every byte a field consumes counts against the field limit, NULs and the blanks
        # before it included, so no case reads more than the 47 fields' worth of the file.
        cases = (
            ("4 GiB, sparse after the 47 fields", hole_after, None),
            ("the blanks before the first field up to the limit", longest_blanks_before, None),
            ("4 GiB of NULs (sparse)", nuls_only, "Illegal function call"),
            ("a sparse hole of 1 GiB (NULs) before the first field", hole_before,
             "Illegal function call"),
            ("16 MiB of blanks before the first field", blanks_before, "Illegal function call"),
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
                # The page or the error is there within a second; only a hang reaches this.
                if error is None:
                    screen = session.wait_for_text(PAGE_WAIT, row=20)
                    self.assertTrue(screen.same_picture(page), screen.dump())
                else:
                    screen = wait_report(session, error)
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


    def test_a_file_of_nuls_fails_at_once_in_the_guide_the_launcher_and_the_checker(self):
        # 4 GiB of NULs as the hotels' address file: the first field passes the field limit
        # after 32767 bytes. The error is due within a second in each program; only a hang
        # reaches the e2e timeout.
        work = self.work(leave_out=["HOTELADD.DAT"])
        with open(os.path.join(work, "HOTELADD.DAT"), "wb") as f:
            f.truncate(4 * GiB)
        due = "due within a second for a 4 GiB file of NULs"

        session, _ = self.start_vela(work)
        answer(session, "5")
        try:
            wait_report(session, "Illegal function call")
        except AssertionError as failure:
            raise AssertionError("vela: the report is %s\n%s" % (due, failure)) from None
        session.type("x")
        self.assert_ended(session, 5)

        bin_dir = os.path.join(kt.build_dir(), "bin")
        # (the command line, its status, a line it must print on its output or error stream)
        runs = (([kt.program(os.path.join(bin_dir, "kestrova")), "--data", work, "show",
                  "hotels"], 5, "kestrova: hotels: Illegal function call: HOTELADD.DAT"),
                ([kt.program(os.path.join(bin_dir, "velcheck")), work], 1,
                 "HOTELS                 would fail: HOTELADD.DAT cannot be read at field 1 "
                 "(read statement 1 of 4: 15 fields): Illegal function call"))
        for argv, status, line in runs:
            name = os.path.basename(argv[0])
            with self.subTest(program=name):
                try:
                    result = kt.run_command(argv, stderr=subprocess.STDOUT)
                except AssertionError as failure:
                    raise AssertionError("%s: the error is %s\n%s" % (name, due, failure)) \
                        from None
                output = result.stdout.decode("latin-1")
                self.assertEqual(result.returncode, status, output)
                self.assertIn(line, output.splitlines())
                # Linux gives the peak in KiB. The file is never held, only a block of it.
                self.assertLess(result.rusage.ru_maxrss, MEMORY_ALLOWANCE_KB * 8,
                                "%s: peak resident memory (KiB)" % name)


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
                    # The main menu after a listing: cleared in its yellow on black, which
                    # shows as black (a blank shows only its background).
                    self.assertTrue(kt.same_blank(screen, 1, 1, " ", kt.attribute(14, 0)),
                                    screen.cell(1, 1))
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
                status = kt.run_command(["sh", "-c", command % shlex.quote(vela)], cwd=work,
                                        stdout=None).returncode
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


# Every other signal whose default action ends the process; SIGPOLL is SIGIO on Linux.
ENDING_SIGNALS = tuple(getattr(signal, name) for name in (
    "SIGPIPE", "SIGALRM", "SIGUSR1", "SIGUSR2", "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGXFSZ",
    "SIGTRAP", "SIGSYS", "SIGIO", "SIGSTKFLT", "SIGPWR", "SIGQUIT", "SIGABRT", "SIGBUS",
    "SIGFPE", "SIGILL") if hasattr(signal, name)) + (signal.SIGRTMIN, signal.SIGRTMAX)
CURSOR_SHAPE = re.compile(rb"\x1b\[(\d*) q")
CLOSING_NOTICE = "Thank you"


def pane_settings(session):
    """The pane terminal's settings now, as `stty -g` prints them."""
    tty = session.tmux_run("display", "-p", "-t", session.target, "#{pane_tty}").strip()
    with open(tty) as terminal:
        return subprocess.run(["stty", "-g"], stdin=terminal, stdout=subprocess.PIPE,
                              text=True, check=True).stdout.strip()


def pane_flags(session, *names):
    out = session.tmux_run("display", "-p", "-t", session.target,
                           " ".join("#{%s}" % n for n in names))
    return dict(zip(names, (int(v) for v in out.split())))


def last_cursor_shape(output):
    """The cursor shape the output set last (b"0" is the terminal's own), or None."""
    shapes = CURSOR_SHAPE.findall(output)
    return shapes[-1] if shapes else None


def processes_in_session(sid):
    pids = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == sid and fields[0] != "Z":
                pids.append(int(name))
    return pids


def wait_until(predicate, what, timeout=None):
    deadline = time.monotonic() + (timeout or kt.TIMEOUT)
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("%s within %.0f s" % (what, timeout or kt.TIMEOUT))
        time.sleep(kt.POLL)


def write_script(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)
    return path


def assert_first_tab_stops(test, session):
    """The shell's tabs land every 8 columns again, whatever stops the guide used."""
    session.type("printf 'T\\tX\\t\\tY\\n'")
    session.keys("Enter")
    wanted = "T" + " " * 7 + "X" + " " * 15 + "Y"
    session.wait_for(lambda s: any(s.text(r).startswith(wanted) for r in range(1, s.height + 1)),
                     "the tabs of the shell every 8 columns")


class EverySignalTest(FaultTest):

    def test_every_ending_signal_gives_the_terminal_back(self):
        # In the insert mode of the line editor (the large cursor), so that each signal has the
        # cursor shape, autowrap, colours and settings to give back.
        for sig in ENDING_SIGNALS:
            with self.subTest(signal=sig.name):
                session, _ = self.start_vela(self.work())
                session.record_output()
                session.keys("IC")
                session.type("1")
                session.wait_for_text(PROMPT + "1", row=21)
                self.assertEqual(last_cursor_shape(session.output()), b"1")
                session.kill(sig)
                self.assert_ended(session, 128 + sig)
                self.assertEqual(last_cursor_shape(session.output()), b"0")
                session.close()

    def test_stop_and_continue_from_an_interactive_shell(self):
        # Stopped from outside in an interactive shell's job, for each stop signal: the shell
        # gets the terminal as it was (autowrap, the cursor shown in its own shape; the shell
        # puts its own settings back itself); continued, the guide has raw mode again and
        # repaints the whole screen as it was.
        work = self.work()
        session = self.start(["bash", "--norc", "--noprofile", "-i"], cwd=work,
                             env={"PS1": "$ "}, end_marker="#")
        session.wait_for_text("$")
        session.record_output()
        for sig in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU):
            with self.subTest(signal=sig.name):
                session.type("clear; stty -g > before; ./vela")
                session.keys("Enter")
                wait_main_menu(session)
                with open(os.path.join(work, "before")) as f:
                    before = f.read().strip()
                children = _children(session.pid)
                self.assertEqual(len(children), 1)
                session.keys("IC")
                session.type("1")
                typed = session.wait_for_text(PROMPT + "1", row=21)
                self.assertEqual(last_cursor_shape(session.output()), b"1")
                os.kill(children[0], sig)
                screen = session.wait_for_text("Stopped")
                self.assertTrue(screen.autowrap, "autowrap is left off")
                self.assertTrue(screen.cursor_visible)
                self.assertEqual(last_cursor_shape(session.output()), b"0")
                # A command line longer than the window wraps onto the next row.
                row = screen.cursor[0]
                session.type("echo " + "w" * 90)
                session.wait_for_text("w" * 5, row=row + 1)
                session.keys("C-u")
                assert_first_tab_stops(self, session)
                answer(session, "fg")
                screen = session.wait_for(lambda s: s.cursor == typed.cursor and
                                          s.text(21, 32).startswith(PROMPT + "1"),
                                          "the prompt again")
                kt.assert_picture(screen, picture_of(typed))
                self.assertEqual(last_cursor_shape(session.output()), b"1")
                self.assertNotEqual(pane_settings(session), before)
                session.keys("Escape")
                answer(session, "14")
                session.wait_for_text("EXIT MENU")
                answer(session, "1")
                screen = session.wait_for(lambda s: s.text(s.cursor[0]).startswith("$"),
                                          "the shell's prompt")
                self.assertTrue(screen.autowrap)
                assert_first_tab_stops(self, session)
        answer(session, "exit")
        self.assertEqual(session.wait_exit(), 0)


def _children(pid):
    return [int(p) for p in os.listdir("/proc") if p.isdigit() and _parent(int(p)) == pid]


def _parent(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return None


class KeyWaitChildTest(FaultTest):

    def test_what_the_child_writes_stays_and_the_next_report_follows_it(self):
        # velb with vela missing: after the last key wait the hand-off fails, and its report
        # is the next thing the guide prints.
        work = self.work(leave_out=["vela"])
        record = os.path.join(work, "started")
        interpreter = write_script(os.path.join(work, "wait.sh"),
                                   "printf '%%s|%%s|%%s\\n' \"$*\" \"$PWD\" \"$KESTROVA_MARK\" >> %s\n"
                                   "printf '\\033[3;10HCHILD WAS HERE'\n" % shlex.quote(record))
        session = self.start([os.path.join(work, "velb")], cwd=work, end_marker="#",
                             env={"COMSPEC": interpreter, "KESTROVA_MARK": "kept"})
        screen = wait_report(session, "File not found", "VELB    ")
        kt.assert_text(screen, 3, 10, "CHILD WAS HERE")
        row = report_row(screen, "File not found", "VELB    ")
        self.assertEqual(row, 4, screen.dump())  # one line end after where the child left it
        with open(record) as f:
            self.assertEqual(f.read(), ("/C PAUSE|%s|kept\n" % work) * MUSEUM_PAGES)
        session.type("x")
        self.assert_ended(session, 53)

    def test_a_child_that_reads_a_key_ends_with_the_guide(self):
        work = self.work()
        pid_file = os.path.join(work, "child.pid")
        interpreter = write_script(os.path.join(work, "wait.sh"),
                                   "echo $$ > %s\n"
                                   "stty raw -echo\n"
                                   "printf '\\033[?7h\\033[?25l\\033[1 q\\033[31mWaiting'\n"
                                   "dd bs=1 count=1 of=/dev/null 2>/dev/null\n" % shlex.quote(pid_file))
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1):
            with self.subTest(signal=sig.name):
                if os.path.exists(pid_file):
                    os.remove(pid_file)
                session, _ = self.start_vela(work, env={"COMSPEC": interpreter})
                session.record_output()
                answer(session, "8")
                session.wait_for_text("Waiting")
                wait_until(lambda: os.path.exists(pid_file) and os.path.getsize(pid_file),
                           "the child's pid")
                with open(pid_file) as f:
                    child = int(f.read())
                self.assertTrue(kt.process_alive(child))
                # The child changed only its own terminal's modes (autowrap on, cursor hidden).
                self.assertEqual(pane_flags(session, "wrap_flag", "cursor_flag"),
                                 {"wrap_flag": 0, "cursor_flag": 1})
                session.kill(sig)
                self.assert_ended(session, 128 + sig)
                self.assertFalse(kt.process_alive(child), "the child outlived the guide")
                self.assertEqual(processes_in_session(child), [])
                self.assertEqual(last_cursor_shape(session.output()), b"0")
                session.close()


class TypeaheadTest(FaultTest):

    def test_keys_typed_while_the_guide_ends_never_reach_the_shell(self):
        work = self.work()
        os.remove(os.path.join(work, "HOTEL.DAT"))
        session = self.start(["bash", "--norc", "--noprofile", "-i"], cwd=work,
                             env={"PS1": "$ "})
        session.wait_for_text("$")
        # (how the guide ends, the keys before, what it shows while ending)
        ends = (("the closing notice", "14\r1\r", CLOSING_NOTICE),
                ("after the key that ends the error pause", "5\r", PAUSE))
        for what, keys, shown in ends:
            with self.subTest(what):
                session.type("clear")
                session.keys("Enter")
                answer(session, "./vela")
                wait_main_menu(session)
                session.type(keys)
                session.wait_for_text(shown, settle=False)
                # Typed at once: the key that ends the pause and a command after it.
                time.sleep(0.5 if shown == PAUSE else 0)
                session.type(("x" if shown == PAUSE else "") + "echo LEAK''ED\r")
                screen = session.wait_for(lambda s: s.text(s.cursor[0]).startswith("$ ") and
                                          not s.contains("MAIN MENU"), "the shell's prompt")
                time.sleep(0.5)
                screen = session.wait_still()
                self.assertFalse(screen.contains("LEAKED"), screen.dump())
                self.assertFalse(screen.contains("LEAK''ED"), screen.dump())


def notice_of(screen):
    """The notice's rows, from the top row on and joined by blanks."""
    lines = [r for r in range(1, screen.height + 1) if screen.text(r).strip()]
    assert lines == list(range(1, len(lines) + 1)), screen.dump()
    return " ".join(screen.text(r).strip() for r in lines)


def written_line(path, what):
    """The first line of a file a shell command writes, once the whole line is there: the shell
    makes the file before the command writes into it."""
    def whole():
        try:
            with open(path) as f:
                return f.read().endswith("\n")
        except OSError:
            return False
    wait_until(whole, what)
    with open(path) as f:
        return f.readline()


def size_notice(width, height, leave="Press Ctrl+C to leave."):
    return "Please make the window at least 80 by 25 (it is %d by %d). %s" % (width, height, leave)


class SmallWindowTest(FaultTest):

    def test_keys_typed_in_a_small_window_are_dropped(self):
        for width, height, leave in ((79, 25, "Press Ctrl+C to leave."),
                                     (40, 10, "Press Ctrl+C to leave."),
                                     (20, 5, "Ctrl+C leaves.")):
            with self.subTest(size="%dx%d" % (width, height)):
                session, menu = self.start_vela(self.work())
                session.resize(width, height)
                screen = session.wait_still(since=menu)
                self.assertEqual(notice_of(screen), size_notice(width, height, leave),
                                 screen.dump())
                # The answers to the main menu and the exit menu, typed blind, are not read.
                answer(session, "14")
                answer(session, "1")
                time.sleep(1.0)
                self.assertFalse(session.ended(), "keys were read in the small window")
                self.assertTrue(session.screen().same_picture(screen))
                # The window large again: the menu as it was, nothing typed.
                session.resize(80, 25)
                kt.assert_picture(session.wait_still(since=screen), picture_of(menu))
                time.sleep(0.5)
                self.assertFalse(session.ended(), "keys typed in the small window were kept")
                answer(session, "14")
                session.wait_for_text("EXIT MENU")
                answer(session, "1")
                self.assert_ended(session, 0)
                session.close()

    def test_the_keys_that_end_or_stop_the_guide_work_in_an_80x24_window(self):
        # Started in a window of the size most terminals open at: the notice from the start.
        cases = (("C-c", 0), ("C-\\", 128 + signal.SIGQUIT))
        for key, status in cases:
            with self.subTest(key=key):
                work = self.work()
                session = self.start([os.path.join(work, "vela")], cwd=work, end_marker="#",
                                     width=80, height=24)
                session.wait_for(lambda s: s.contains("Please make"), "the notice")
                self.assertEqual(notice_of(session.wait_still()), size_notice(80, 24))
                session.type("q")
                session.keys("Escape", "C-d")
                time.sleep(0.5)
                self.assertFalse(session.ended(), "a key other than Ctrl+C ended the guide")
                session.keys(key)
                screen = self.assert_ended(session, status)
                # The shell's output follows the notice, which stays whole above it.
                self.assertTrue(screen.text(1).startswith("Please make the window"),
                                screen.dump())
                session.close()

    def test_the_suspend_key_stops_the_guide_in_an_80x24_window(self):
        # In an interactive shell's job, as Ctrl+Z elsewhere in the terminal would: the shell
        # gets the terminal back, and `fg` brings the notice back, which Ctrl+C then leaves.
        work = self.work()
        session = self.start(["bash", "--norc", "--noprofile", "-i"], cwd=work,
                             env={"PS1": "$ "}, end_marker="#", width=80, height=24)
        session.wait_for_text("$")
        answer(session, "stty -g > before; ./vela")
        session.wait_for(lambda s: s.contains("Press Ctrl+C to leave."), "the notice")
        session.keys("C-z")
        session.wait_for_text("Stopped")
        answer(session, "stty -g > stopped")
        written_line(os.path.join(work, "stopped"), "the shell's prompt")
        answer(session, "fg; echo $? > status")
        session.wait_for(lambda s: s.contains("Press Ctrl+C to leave."), "the notice again")
        session.keys("C-c")
        status = written_line(os.path.join(work, "status"), "the guide's end")
        self.assertEqual(status.strip(), "0")  # the Break's end
        answer(session, "stty -g > after")
        after = written_line(os.path.join(work, "after"), "the shell's prompt")
        self.assertEqual(after, written_line(os.path.join(work, "before"), "the first prompt"))
        answer(session, "exit")
        self.assertEqual(session.wait_exit(), 0)

    def test_a_page_the_user_cannot_see_is_not_turned(self):
        # At the programs' own key wait, and at an interpreter's, which gets no key while the
        # notice shows; at both Ctrl+C ends the guide as its signal would, the child with it.
        pid_file = "child.pid"
        for interpreter in (None, "echo $$ > %s\nread line\n" % pid_file):
            with self.subTest(interpreter=bool(interpreter)):
                work = self.work()
                env = {}
                if interpreter:
                    env["COMSPEC"] = write_script(os.path.join(work, "wait.sh"), interpreter)
                session, _ = self.start_vela(work, env=env)
                answer(session, "5")
                page = session.wait_for_text(HOTELS)
                page = session.wait_still()
                session.resize(80, 24)
                screen = session.wait_for(lambda s: s.contains("Please make"), "the notice")
                session.type("x")
                session.keys("Enter", "Space")
                time.sleep(0.5)
                session.resize(80, 25)
                kt.assert_picture(session.wait_still(since=screen), picture_of(page))
                session.resize(80, 24)
                session.wait_for(lambda s: s.contains("Please make"), "the notice")
                session.keys("C-c")
                self.assert_ended(session, 128 + signal.SIGINT)
                if not interpreter:
                    session.close()
                    continue
                with open(os.path.join(work, pid_file)) as f:
                    child = int(f.read())
                self.assertFalse(kt.process_alive(child), "the child outlived the guide")
                session.close()


class MouseTest(FaultTest):

    def test_mouse_modes_are_switched_off_and_reports_dropped(self):
        work = self.work()
        on = "\\033[?9h\\033[?1000h\\033[?1002h\\033[?1003h\\033[?1005h\\033[?1006h" \
             "\\033[?1015h\\033[?2004h"
        session, _ = self.start_vela(work, "sh -c %s" % shlex.quote(
            "printf '%s'; exec %s" % (on, shlex.quote(os.path.join(work, "vela")))))
        flags = ("mouse_any_flag", "mouse_button_flag", "mouse_standard_flag", "mouse_sgr_flag",
                 "mouse_utf8_flag")
        self.assertEqual(pane_flags(session, *flags), dict.fromkeys(flags, 0))
        # Reports of each form typed at the prompt leave only the keys around them.
        reports = (b"\x1b[M !!", b"\x1b[M#\xff\xfe", b"\x1b[<0;12;5M", b"\x1b[<0;12;5m",
                   b"\x1b[<64;1;1M", b"\x1b[32;12;5M")
        for report in reports:
            session.tmux_run("send-keys", "-t", session.target, "-H",
                             *("%02x" % byte for byte in report))
        session.type("5")
        screen = session.wait_for_text(PROMPT + "5", row=21)
        self.assertEqual(screen.text(21, 32 + len(PROMPT)).rstrip(), "5", screen.dump())
        self.assertEqual(screen.cursor, (21, 32 + len(PROMPT) + 1))
        # A paste is no longer bracketed.
        session.keys("BSpace")
        session.tmux_run("set-buffer", "-b", "kestrova-paste", "--", "5")
        session.tmux_run("paste-buffer", "-p", "-d", "-b", "kestrova-paste", "-t",
                         session.target)
        session.keys("Enter")
        session.wait_for_text(HOTELS, row=2)


def picture_of(screen):
    """A Picture of a captured screen, to compare another capture with it cell by cell."""
    p = kt.Picture(screen.width, screen.height)
    for r in range(1, screen.height + 1):
        for c in range(1, screen.width + 1):
            cell = screen.cell(r, c)
            p.chars[r - 1][c - 1] = cell.char
            p.attrs[r - 1][c - 1] = cell.attribute
            if cell.char == " " and cell.attribute is None and isinstance(cell.bg, int):
                # An erased blank, whose foreground the terminal chose: its background shows.
                p.attrs[r - 1][c - 1] = kt.attribute(7, cell.bg)
    return p


class PtyRun:
    """A program on a pseudo-terminal of 80x25 of its own, without tmux, so that the test can
    hang the terminal up and see how the program ended. The pty is the program's controlling
    terminal; the test answers its cursor-position request and keeps all it writes."""

    def __init__(self, test, argv, cwd, ignore_hangup=False):
        # Every process of the run carries the mark, so that its end finds them all.
        self.proc, self.master, self.slave, self.mark = kt.start_on_pty(
            argv, cwd=cwd, ignore_hangup=ignore_hangup)
        self.settings_before = termios.tcgetattr(self.slave)  # the slave is kept to read them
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
        survivors = kt.end_marked(self.mark)
        if survivors:
            raise AssertionError("processes of the run survived its end: " +
                                 kt.describe(survivors))


if __name__ == "__main__":
    kt.main()
