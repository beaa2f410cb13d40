"""The key wait's child in a terminal: a table of interpreters that wait in different ways (one
that writes nothing, one that sleeps, one that writes late, one that exits at once, one that
reads two keys, one that stops itself, one that leaves processes behind). For each, the hotels
page is on the screen exactly while it waits, the guide goes on as it returns, and once the
guide has ended nothing the children started is left running, also when a signal ends it during
a wait. And the window closed during a wait (the guide started with SIGHUP ignored) ends the
child and the guide. With the guide's output redirected (to /dev/null, or a pipe), where the
child shares the guide's streams, it still reads the keys, and it and what it leaves are ended
page by page, and with the guide."""

import collections
import os
import shlex
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402
from test_listings import HOTEL_BANNER, HOTEL_PAGES, PROMPT_LINE, YELLOW, columns, \
    hotel_fixture, listing_page  # noqa: E402
from test_main_menu import AFTER_LISTING, answer, main_menu_picture, \
    leave_through_exit_menu, wait_main_menu  # noqa: E402

HEADER = columns((1, "Hotel"), (28, "Address"), (56, "Phone"))
# What a child writes comes in the emulator's default colours: white on black.
CHILD_TEXT = kt.attribute(7, 0)
LATE_TEXT = "Strike a key when ready . . ."
# A key wait: no echo, any key, as PAUSE waits.
READ_KEYS = "stty -icanon -echo; dd bs=1 count=%d of=/dev/null 2>/dev/null"

# waits: whether each page stays while the child runs; keys: how many it reads; text: what it
# writes (after a delay).
Child = collections.namedtuple("Child", "what body waits keys text")
CHILDREN = (
    Child("writes nothing and reads a key", READ_KEYS % 1, True, 1, None),
    Child("sleeps and returns", "sleep 2", True, 0, None),
    Child("writes after a delay",
          "sleep 2; printf '%s'; %s" % (LATE_TEXT, READ_KEYS % 1), True, 1, LATE_TEXT),
    Child("exits at once", "exit 0", False, 0, None),
    Child("reads two keys", READ_KEYS % 2, True, 2, None),
    Child("stops itself", "kill -STOP $$", False, 0, None),
    Child("leaves processes behind",
          "(trap '' HUP; exec sleep 1000) & echo $! >> \"$PIDS\"\n"
          "nohup sleep 1000 >/dev/null 2>&1 & echo $! >> \"$PIDS\"\n" + READ_KEYS % 1,
          True, 1, None),
)


def hotel_page(page, text=None):
    """Hotels page `page` (1-based) while its key wait's child waits, with the text the child
    wrote at the cursor; and the cursor. Page 1 ends with the yellow request line; the child
    starts on the row below the last line, at column 1."""
    names, addresses, phones = hotel_fixture()
    first = sum(HOTEL_PAGES[:page - 1])
    blocks = [[columns((1, names[i]), (28, addresses[i]), (56, phones[i]))]
              for i in range(first, first + HOTEL_PAGES[page - 1])]
    picture, (row, _) = listing_page(HOTEL_BANNER, HEADER, blocks,
                                     [PROMPT_LINE] if page == 1 else [""],
                                     kt.attribute(0, 0) if page == 1 else YELLOW)
    cursor = (row + 1 if page == 1 else row, 1)
    if text:
        picture.put(cursor[0], 1, text, CHILD_TEXT)
        cursor = (cursor[0], 1 + len(text))
    return picture, cursor


class ChildGuide(kt.SessionTest):
    """The guide with an interpreter of the test's own; no test of its own."""

    def guide(self, body):
        """A copy of the guide with the hotels fixture and an interpreter that records its
        pid (and those of what it starts) in a file, then runs body; returns the folder, the
        interpreter and the pid file."""
        names, addresses, phones = hotel_fixture()
        work = kt.copy_guide(self.make_dir(), files={
            "HOTEL.DAT": kt.data_file(names), "HOTELADD.DAT": kt.data_file(addresses),
            "HOTELFON.DAT": kt.data_file(phones)})
        pids = os.path.join(work, "pids")
        interpreter = os.path.join(work, "wait.sh")
        with open(interpreter, "w") as f:
            f.write("#!/bin/sh\nPIDS=%s\necho $$ >> \"$PIDS\"\n%s\n" % (shlex.quote(pids), body))
        os.chmod(interpreter, 0o755)
        return work, interpreter, pids

    def wait_page(self, session, page, text=None):
        """Waits for the page as its child waits, and checks every cell and the cursor."""
        expected, cursor = hotel_page(page, text)
        screen = session.wait_for(
            lambda s: s.cursor == cursor and s.text(6) == expected.text(6) and
            (text is None or s.contains(text)), "hotels page %d" % page)
        kt.assert_picture(screen, expected)
        return screen

    def assert_nothing_left(self, pids_file):
        """Every process a child recorded is gone, within far more than the grace after the
        hang-up."""
        with open(pids_file) as f:
            pids = [int(line) for line in f if line.strip()]
        self.assertTrue(pids, "no child ran")
        deadline = time.monotonic() + kt.TIMEOUT
        while any(kt.process_alive(p) for p in pids) and time.monotonic() < deadline:
            time.sleep(kt.POLL)
        self.assertEqual([p for p in pids if kt.process_alive(p)], [],
                         "processes outlived the guide")


class KeyWaitChildrenTest(ChildGuide):

    def test_each_child_waits_on_the_page_and_leaves_nothing(self):
        for child in CHILDREN:
            with self.subTest(child.what):
                work, interpreter, pids = self.guide(child.body)
                session = self.start([os.path.join(work, "vela")], cwd=work,
                                     env={"COMSPEC": interpreter})
                wait_main_menu(session)
                answer(session, "5")
                if child.waits:
                    for page in range(1, len(HOTEL_PAGES) + 1):
                        if child.text:
                            self.wait_page(session, page)  # before it writes
                        expected, cursor = hotel_page(page, child.text)
                        self.wait_page(session, page, child.text)
                        for key in range(child.keys):
                            if key > 0:
                                # A key read, and the page stays until the last.
                                screen = session.wait_still()
                                kt.assert_picture(screen, expected)
                                self.assertEqual(screen.cursor, cursor)
                            session.type("x")
                # After the last page (at once, where the child does not wait).
                kt.assert_picture(wait_main_menu(session), main_menu_picture(AFTER_LISTING))
                leave_through_exit_menu(self, session)
                self.assert_nothing_left(pids)
                session.close()

    def test_an_ending_signal_during_the_wait_leaves_nothing(self):
        leaves = next(c for c in CHILDREN if c.what == "leaves processes behind")
        work, interpreter, pids = self.guide("printf '%s'\n%s" % (LATE_TEXT, leaves.body))
        session = self.start([os.path.join(work, "vela")], cwd=work,
                             env={"COMSPEC": interpreter})
        wait_main_menu(session)
        answer(session, "5")
        self.wait_page(session, 1, LATE_TEXT)
        session.kill(signal.SIGTERM)
        self.assert_ended(session, 128 + signal.SIGTERM)
        self.assert_nothing_left(pids)

    def test_the_window_closed_during_the_wait_ends_the_child_and_the_guide(self):
        work, interpreter, pids = self.guide(READ_KEYS % 1)
        session = self.start("sh -c %s" % shlex.quote("trap '' HUP; exec ./vela"), cwd=work,
                             env={"COMSPEC": interpreter})
        wait_main_menu(session)
        guide = session.pid
        answer(session, "5")
        self.wait_page(session, 1)
        session.tmux_run("kill-pane", "-t", session.target)
        deadline = time.monotonic() + kt.TIMEOUT
        while kt.process_alive(guide) and time.monotonic() < deadline:
            time.sleep(kt.POLL)
        self.assertFalse(kt.process_alive(guide), "the guide goes on without its terminal")
        self.assert_nothing_left(pids)


# What a child leaves behind: a process that ignores the hang-up and one under nohup, both
# holding the guide's standard output (a pipe, say).
LEAVES = ("(trap '' HUP; exec sleep 300) & echo $! >> \"$PIDS\"\n"
          "nohup sleep 302 2>/dev/null & echo $! >> \"$PIDS\"\n")


class RedirectedOutputTest(ChildGuide):
    """The guide's output redirected: the child shares the guide's streams, no pseudo-terminal
    between, and it and what it leaves are ended as on the pseudo-terminal."""

    def pids(self, pids_file):
        try:
            with open(pids_file) as f:
                return [int(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def wait_pids(self, pids_file, count):
        deadline = time.monotonic() + kt.TIMEOUT
        while len(self.pids(pids_file)) < count and time.monotonic() < deadline:
            time.sleep(kt.POLL)
        self.assertGreaterEqual(len(self.pids(pids_file)), count, "no child started")

    def start_redirected(self, body, redirect):
        work, interpreter, pids = self.guide(body)
        guide_pid = os.path.join(work, "guide.pid")
        inner = "echo $$ > %s; exec ./vela" % shlex.quote(guide_pid)
        session = self.start("sh -c %s" % shlex.quote("sh -c %s %s" % (shlex.quote(inner),
                                                                         redirect)),
                             cwd=work, env={"COMSPEC": interpreter})
        wait_main_menu(session)
        with open(guide_pid) as f:
            return session, int(f.read()), pids

    def end_guide(self, session, guide, status):
        os.kill(guide, signal.SIGTERM)
        self.assert_ended(session, status)

    def test_a_child_that_reads_a_key_has_the_keys_and_is_ended_with_the_guide(self):
        for redirect, status in (("> /dev/null", 128 + signal.SIGTERM), ("| cat", 0)):
            with self.subTest(redirect):
                session, guide, pids = self.start_redirected(LEAVES + READ_KEYS % 1, redirect)
                answer(session, "5")
                self.wait_pids(pids, 3)
                # The child reads the key: the wait goes on until it is typed.
                time.sleep(kt.QUIET * 4)
                self.assertEqual(len(self.pids(pids)), 3, "the wait ended without a key")
                session.type("x")
                self.wait_pids(pids, 6)  # the next page's child
                self.end_guide(session, guide, status)
                self.assert_nothing_left(pids)
                session.close()

    def test_what_a_printing_or_stopping_child_leaves_is_ended_page_by_page(self):
        for what, body, redirect, status in (
                ("prints", "printf '%s'\n" % LATE_TEXT, "> /dev/null", 128 + signal.SIGTERM),
                ("prints", "printf '%s'\n" % LATE_TEXT, "| cat", 0),
                ("stops itself", "kill -STOP $$", "> /dev/null", 128 + signal.SIGTERM)):
            with self.subTest(what, redirect=redirect):
                session, guide, pids = self.start_redirected(LEAVES + body, redirect)
                answer(session, "5")
                self.wait_pids(pids, 3 * len(HOTEL_PAGES))
                wait_main_menu(session)
                self.assert_nothing_left(pids)  # the guide still runs
                self.end_guide(session, guide, status)
                session.close()


if __name__ == "__main__":
    kt.main()
