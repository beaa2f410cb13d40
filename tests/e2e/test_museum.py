"""The museums and the hand-off between vela and velb with real processes in a terminal: the
round trips stay in one process, keys typed ahead of a hand-off reach the program started, and
the reports of a missing program or data file name the module that meets them; the airline
files are not touched before the airports page's key."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402
from test_listings import BANNER, GREEN, OWN_WAIT, PROMPT_LINE, YELLOW, columns, \
    listing_page  # noqa: E402
from test_main_menu import BOX, PROMPT, answer, main_menu_picture, start_vela, \
    leave_through_exit_menu, wait_main_menu  # noqa: E402

BLACK = kt.attribute(0, 0)
MUSEUM_BANNER = "********************* MUSEUMS *********************"
MUSEUM_PAGES = (4,) * 12 + (5,)
AIRPORTS_BANNER = "********************* AIRPORTS ********************"
PAUSE_TEXT = "Hit any key to return to system"


def museum_fixture():
    """53 museums of one row each, with notes that hold a comma (quoted in the file)."""
    numbers = range(1, 54)
    return {"MUSEUM.DAT": [b"Fixture Museum %02d" % i for i in numbers],
            "MUSEUMAD.DAT": [b"%d Museum Mile" % (1000 + i) for i in numbers],
            "MUSEUMFO.DAT": [b"Phone %02d" % i for i in numbers],
            "MUSENOTE.DAT": [b'"Note of museum %02d, one row"' % i for i in numbers]}


def museum_pages(fixture):
    """The pictures of the thirteen museum pages, with the cursor after each page's wait."""
    header = columns((1, "Museum"), (28, "Address"), (56, "Phone"))
    first = 0
    for page, count in enumerate(MUSEUM_PAGES, 1):
        blocks = [[columns((1, fixture["MUSEUM.DAT"][i]), (28, fixture["MUSEUMAD.DAT"][i]),
                           (56, fixture["MUSEUMFO.DAT"][i])),
                   fixture["MUSENOTE.DAT"][i].decode("latin-1").strip('"')]
                  for i in range(first, first + count)]
        first += count
        yield listing_page(MUSEUM_BANNER, header, blocks,
                           [PROMPT_LINE, OWN_WAIT] if page == 1 else [OWN_WAIT],
                           BLACK if page == 1 else YELLOW)


def report_line(test, screen, row, message, module):
    """Checks the report of a fatal error at the start of row and returns its text."""
    pattern = r"%s in module %s at address [0-9A-F]{4}:[0-9A-F]{4}" % (
        re.escape(message), re.escape(module))
    found = re.match(pattern, screen.text(row))
    test.assertTrue(found, "no report %r in row %d:\n%s" % (pattern, row, screen.dump()))
    return found.group(0)


def open_files(session):
    """The program's open file descriptors, pipes and sockets without their inode numbers."""
    return {fd: re.sub(r":\[\d+\]$", "", target) for fd, target in session.open_fds().items()}


class MuseumTest(kt.SessionTest):

    def page_through_museums(self, session, fixture):
        for picture, cursor in museum_pages(fixture):
            first_name = picture.text(6)[:27].rstrip()
            screen = session.wait_for(lambda s: s.text(6).startswith(first_name) and
                                      s.cursor == cursor, "the page of %s" % first_name)
            kt.assert_picture(screen, picture)
            self.assertTrue(session.executable().endswith("/velb"), session.executable())
            session.type("x")

    def test_round_trips_stay_in_one_process(self):
        fixture = museum_fixture()
        guide = kt.copy_guide(self.make_dir(), files={
            name: kt.data_file(values) for name, values in fixture.items()})
        # velb started directly shows the museums, then starts vela in its place ...
        velb = kt.program(os.path.join(guide, "velb"))
        session = self.start([velb], cwd=guide)
        pid = session.pid
        self.page_through_museums(session, fixture)
        files = None
        for trip in range(3):
            # ... which starts afresh, in the same process, with the same files open ...
            kt.assert_picture(wait_main_menu(session), main_menu_picture())
            self.assertEqual(session.pid, pid)
            self.assertTrue(session.executable().endswith("/vela"), session.executable())
            files = files or open_files(session)
            self.assertEqual(open_files(session), files, "after %d round trips" % trip)
            if trip < 2:
                # ... and hands over to velb for every visit to the museums.
                answer(session, "3")
                self.page_through_museums(session, fixture)
        leave_through_exit_menu(self, session)

    def test_keys_typed_ahead_of_the_hand_off_reach_velb(self):
        fixture = museum_fixture()
        guide = kt.copy_guide(self.make_dir(), files={
            name: kt.data_file(values) for name, values in fixture.items()})
        session, _ = start_vela(self, cwd=guide)
        # One paste, read by vela at once: the museums, then two keys for velb's pages.
        session.paste("3\rxx")
        picture, cursor = list(museum_pages(fixture))[2]
        first_name = picture.text(6)[:27].rstrip()
        screen = session.wait_for(lambda s: s.text(6).startswith(first_name) and
                                  s.cursor == cursor, "the museums' third page")
        kt.assert_picture(screen, picture)
        self.assertTrue(session.executable().endswith("/velb"), session.executable())

    def test_velb_missing(self):
        guide = kt.copy_guide(self.make_dir(), leave_out=("velb",))
        session, _ = start_vela(self, cwd=guide)
        answer(session, "3")
        screen = session.wait_for_text(PAUSE_TEXT)
        # The report, one row below the prompt's line end, and the pause text after an empty
        # row; the last line end scrolled the screen up by one row.
        expected = main_menu_picture()
        expected.chars = expected.chars[1:24] + [[" "] * 80] + expected.chars[24:]
        expected.attrs = expected.attrs[1:24] + [[BOX] * 80] + expected.attrs[24:]
        expected.put(20, 32, PROMPT + "3", BOX)
        expected.put(22, 1, report_line(self, screen, 22, "File not found", "VELA    "), BOX)
        expected.put(24, 1, PAUSE_TEXT, BOX)
        kt.assert_picture(screen, expected)
        self.assertEqual(screen.cursor, (24, len(PAUSE_TEXT) + 1))
        self.assertTrue(session.executable().endswith("/vela"))
        session.type("x")
        self.assert_ended(session, 53)

    def test_missing_museum_file(self):
        guide = kt.copy_guide(self.make_dir(), leave_out=("MUSEUMAD.DAT",))
        session, _ = start_vela(self, cwd=guide)
        answer(session, "3")
        screen = session.wait_for_text(PAUSE_TEXT)
        # Below the frame of page 1, before any record.
        expected = kt.Picture(fill_attr=BLACK)
        expected.put(2, 10, MUSEUM_BANNER, BANNER)
        expected.put(4, 1, columns((1, "Museum"), (28, "Address"), (56, "Phone")), GREEN)
        expected.put(7, 1, report_line(self, screen, 7, "File not found", "VELB    "), GREEN)
        expected.put(9, 1, PAUSE_TEXT, GREEN)
        kt.assert_picture(screen, expected)
        session.type("x")
        self.assert_ended(session, 53)

    def test_missing_airline_file_after_the_introduction_page(self):
        guide = kt.copy_guide(self.make_dir(), leave_out=("AIR.DAT",))
        session, _ = start_vela(self, cwd=guide)
        answer(session, "10")
        session.wait_for(lambda s: s.cursor == (20, 65), "the transportation menu")
        answer(session, "1")
        screen = session.wait_for_text(OWN_WAIT, row=15)
        intro = kt.Picture(fill_attr=BLACK)
        intro.put(2, 10, AIRPORTS_BANNER, BANNER)
        for row, text in ((3, "There are three major airports serving the New York City "
                               "Metropolitan area:"),
                          (5, "JOHN F KENNEDY INTERNATIONAL AIRPORT"), (7, "LAGUARDIA AIRPORT"),
                          (9, "NEWARK INTERNATIONAL AIRPORT")):
            intro.put(row, 1, text, GREEN)
        intro.put(14, 1, PROMPT_LINE, YELLOW)
        intro.put(15, 1, OWN_WAIT, YELLOW)
        kt.assert_picture(screen, intro)
        self.assertEqual(screen.cursor, (15, len(OWN_WAIT) + 1))
        self.assertFalse(session.ended())

        # The key: the first airline page's frame, then the open of AIR.DAT fails.
        session.type("x")
        screen = session.wait_for_text(PAUSE_TEXT)
        frame = kt.Picture(fill_attr=YELLOW)
        frame.put(2, 10, AIRPORTS_BANNER, BANNER)
        frame.put(4, 1, "These airports are served by all major airlines including", GREEN)
        frame.put(6, 1, columns((1, "Airline"), (56, "Phone")), GREEN)
        frame.put(9, 1, report_line(self, screen, 9, "File not found", "VELA    "), GREEN)
        frame.put(11, 1, PAUSE_TEXT, GREEN)
        kt.assert_picture(screen, frame)
        session.type("x")
        self.assert_ended(session, 53)


if __name__ == "__main__":
    kt.main()
