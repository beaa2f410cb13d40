"""Listings and the exit menu in a terminal: the hotels listing paged through to a fresh main
menu, from fixture data files, and quitting the guide through the exit menu."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402
from test_main_menu import AFTER_LISTING, answer, main_menu_picture, start_vela, \
    leave_through_exit_menu, wait_main_menu  # noqa: E402

BANNER = kt.attribute(12, 0)
GREEN = kt.attribute(10, 0)
YELLOW = kt.attribute(14, 0)
SEPARATOR = "-" * 70
PROMPT_LINE = "Press any key to continue . . ."
# The program's own key wait (no COMSPEC) shows the same request at the cursor.
OWN_WAIT = PROMPT_LINE

HOTEL_BANNER = "********************** HOTELS *********************"
HOTEL_PAGES = (7, 7, 7, 7, 7, 7, 5)


def columns(*parts):
    """One line of parts at their columns ((column, text), ...), the gaps as blanks, the way
    the tabs of a header or record line leave them; bytes become code points 0-255."""
    line = ""
    for column, text in parts:
        line = line.ljust(column - 1) + (text.decode("latin-1") if isinstance(text, bytes)
                                         else text)
    return line


def listing_page(banner, header, blocks, closing, fill):
    """A listing page: the banner at row 2, column 10, the header on row 4 (or no header when
    it is None), then the record blocks (lists of lines) each with its separator, all green;
    then the closing lines in yellow. fill: the colours the page was cleared in. Returns the
    picture and the cursor after the last closing line."""
    p = kt.Picture(fill_attr=fill)
    p.put(2, 10, banner, BANNER)
    row = 4
    if header is not None:
        p.put(4, 1, header, GREEN)
        row = 6
    for block in blocks:
        for line in list(block) + [SEPARATOR]:
            p.put_bytes(row, 1, line, GREEN)
            row += 1
    for line in closing:
        p.put(row, 1, line, YELLOW)
        row += 1
    return p, (row - 1, len(closing[-1]) + 1)


def hotel_fixture():
    """47 hotels of one row each; the first name has code page 437 letters (0x93 o-circumflex,
    0x82 e-acute) and the second no phone."""
    names = [b"H\x93tel Caf\x82 01"] + [b"Fixture Hotel %02d" % i for i in range(2, 48)]
    addresses = [b"%d Fixture Street" % (100 + i) for i in range(1, 48)]
    phones = [b"Phone %02d" % i for i in range(1, 48)]
    phones[1] = b""
    return names, addresses, phones


class ListingTest(kt.SessionTest):

    def test_hotels_paged_through_to_the_main_menu(self):
        names, addresses, phones = hotel_fixture()
        guide = kt.copy_guide(self.make_dir(), files={
            "HOTEL.DAT": kt.data_file(names), "HOTELADD.DAT": kt.data_file(addresses),
            "HOTELFON.DAT": kt.data_file(phones)})
        session, screen = start_vela(self, cwd=guide)
        answer(session, "5")
        header = columns((1, "Hotel"), (28, "Address"), (56, "Phone"))
        first = 0
        for page, count in enumerate(HOTEL_PAGES, 1):
            records = range(first, first + count)
            first += count
            # Page 1 is cleared in black on black and ends with the yellow prompt line; later
            # pages are cleared in the listing's yellow and go straight to the key wait.
            expected, cursor = listing_page(
                HOTEL_BANNER, header,
                [[columns((1, names[i]), (28, addresses[i]), (56, phones[i]))]
                 for i in records],
                [PROMPT_LINE, OWN_WAIT] if page == 1 else [OWN_WAIT],
                kt.attribute(0, 0) if page == 1 else YELLOW)
            screen = session.wait_for(
                lambda s: s.text(6).startswith(kt.glyphs(names[records[0]])) and
                s.cursor == cursor, "page %d" % page)
            kt.assert_picture(screen, expected)
            if page == 1:
                kt.assert_text(screen, 6, 1, "Hôtel Café 01")
            session.type("x")

        kt.assert_picture(wait_main_menu(session), main_menu_picture(AFTER_LISTING))
        leave_through_exit_menu(self, session)

    def test_quitting_through_the_exit_menu(self):
        session, screen = start_vela(self, end_marker="#")
        box = kt.attribute(14, 6)
        box_lines = (
            "                   EXIT MENU                    ",
            " " * 48,
            " Are you sure that you want to close the guide? ",
            " 1 - YES, I would like to close the guide.      ",
            " 2 - NO, I do not wish to close the guide.      ",
            " " * 48,
        )

        def exit_box_over(menu):
            for row, line in enumerate(box_lines, 10):
                menu.put(row, 19, line, box)
            menu.put(16, 19, "                 Make Selection                ", box)
            menu.put(21, 51, "14", kt.attribute(15, 4))
            return menu

        # The box over the still visible menu; 2 goes back to a menu cleared in black.
        answer(session, "14")
        screen = session.wait_for(lambda s: s.cursor == (16, 66), "the exit menu's prompt")
        kt.assert_picture(screen, exit_box_over(main_menu_picture()))
        answer(session, "2")
        kt.assert_picture(wait_main_menu(session), main_menu_picture(kt.attribute(0, 0)))

        # 1: the closing notice, black on brown, then a clear screen and the end.
        answer(session, "14")
        session.wait_for(lambda s: s.cursor == (16, 66), "the exit menu's prompt")
        answer(session, "1")
        screen = session.wait_for(
            lambda s: s.text(1).startswith("Thank you") and "The Author." in s.text(3),
            "the closing notice", settle=False)
        notice = kt.Picture(fill_attr=box)
        notice.put(1, 1, "Thank you", kt.attribute(0, 6))
        notice.put(3, 1, " " * 31 + "The Author.", kt.attribute(0, 6))
        kt.assert_picture(screen, notice)

        screen = self.assert_ended(session, 0)
        # Nothing is printed after the notice: the screen is clear, in the terminal's own
        # colours (not the guide's black), with the cursor at the top left corner, where the
        # wrapper's marker follows.
        expected = kt.Picture(fill_attr=None)
        expected.put(1, 1, "#", None)
        kt.assert_picture(screen, expected)


if __name__ == "__main__":
    kt.main()
