"""The screen layer on a real terminal: the test card's cells and colours as tmux shows them,
printed escape sequences as glyphs, the terminal given back on every way out, and resizing."""

import os
import shlex
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402
import test_main_menu as mm  # noqa: E402

WHITE = kt.attribute(7, 0)

# The card as test_card draws it.
ROW25 = "Row 25, outside the scroll area, written up to its last column without a scroll."
TITLE = " Kestrova screen test card".ljust(80)
SWATCH_BACKGROUNDS = (0, 1, 4, 6, 7)
LOW_BYTES = bytes([0, 1, 2, 3, 4, 5, 6, 8]) + bytes(range(14, 28)) + b"\x7f"
WRAPPED = ("Wrap: a text of 120 characters fills row 16 up to column 80, then the same text "
           "goes on in row 17 and ends in column 40.")
FIT_RULE = "Fit rule: too long for the rest of row 17, so on row 18."
ESCAPE = b"\x1b]0;pwned\x07\x1b[2J\x1b[31mX"
PROMPT = "Press any key to end: "
PROMPT_CURSOR = (23, len(PROMPT) + 1)


def card_picture():
    p = kt.Picture()
    p.put(1, 1, TITLE, kt.attribute(14, 1))
    p.put(3, 1, "Foregrounds 0-15 on backgrounds 0, 1, 4, 6 and 7:", WHITE)
    for i, bg in enumerate(SWATCH_BACKGROUNDS):
        p.put(4 + i, 1, "Back %X " % bg, WHITE)
        for fg in range(16):
            p.put(4 + i, 8 + 3 * fg, " %X " % fg, kt.attribute(fg, bg))
    p.put(10, 1, "Low:  ", WHITE)
    p.put_bytes(10, 7, LOW_BYTES, WHITE)
    p.put(11, 1, "High: ", WHITE)
    p.put_bytes(11, 7, bytes(range(128, 192)), WHITE)
    p.put_bytes(12, 7, bytes(range(192, 256)), WHITE)
    p.put(14, 1, "Blinking red", kt.attribute(20, 0))
    p.put(14, 14, " Blinking bright white on blue ", kt.attribute(31, 1))
    green = kt.attribute(10, 0)
    p.put(16, 1, WRAPPED[:80], green)
    p.put(17, 1, WRAPPED[80:], green)
    p.put(18, 1, FIT_RULE, green)
    # The bell (7) is a screen control character and leaves no cell; every other byte shows.
    p.put(20, 1, "Escape: ", WHITE)
    p.put_bytes(20, 9, ESCAPE.replace(b"\x07", b""), WHITE)
    p.put(23, 1, PROMPT, kt.attribute(15, 0))
    p.put(25, 1, ROW25, kt.attribute(0, 7))
    return p


class TerminalTest(kt.SessionTest):

    def start_card(self, **kwargs):
        card = kt.program(os.path.join(kt.bin_dir(), "programs", "test_card"))
        session = self.start([card], **kwargs)
        return session, session.wait_for_text(PROMPT, row=23)

    def assert_given_back(self, session, status):
        self.assertEqual(session.wait_exit(), status)
        self.assertEqual(session.stty_after(), session.stty_before(),
                         "the terminal settings differ after the program")
        screen = session.wait_for_text("#")
        self.assertTrue(screen.cursor_visible, "the cursor is left hidden")
        self.assertTrue(screen.autowrap, "autowrap is left off")
        self.assertFalse(screen.alternate)
        # The marker the wrapper prints after the end must be in the terminal's own colours.
        row, column = screen.find("#")
        marker = screen.cell(row, column)
        self.assertEqual((marker.fg, marker.bg, marker.blink, marker.bold),
                         (None, None, False, False), "colours are left set")
        return screen

    def test_card(self):
        session, screen = self.start_card()
        kt.assert_picture(screen, card_picture())
        self.assertEqual(screen.cursor, PROMPT_CURSOR)
        self.assertTrue(screen.cursor_visible)
        self.assertFalse(screen.autowrap, "autowrap must be off while the guide draws")
        self.assertFalse(screen.alternate, "the guide draws on the normal screen")

    def test_card_in_24_bit_colour(self):
        session, screen = self.start_card(env={"COLORTERM": "truecolor"})
        kt.assert_picture(screen, card_picture())
        self.assertIn("38;2;170;85;0", screen.raw, "colour 6 is not the VGA brown")

    def test_card_without_utf8(self):
        session, screen = self.start_card(env={"LANG": "C"})
        expected = card_picture()
        expected.put(10, 8, "?" * (len(LOW_BYTES) - 1), WHITE)
        expected.put(11, 7, "?" * 64, WHITE)
        expected.put(12, 7, "?" * 64, WHITE)
        expected.put(20, 9, ESCAPE.replace(b"\x07", b"").replace(b"\x1b", b"?").decode(), WHITE)
        kt.assert_picture(screen, expected, rows=[r for r in range(1, 26) if r != 10])
        kt.assert_text(screen, 10, 8, "?" * (len(LOW_BYTES) - 1))

    def test_escape_sequence_is_printed_as_glyphs(self):
        session, screen = self.start_card()
        kt.assert_text(screen, 20, 9, "←]0;pwned←[2J←[31mX")
        self.assertNotIn("pwned", session.title(), "the printed text retitled the window")
        # Nothing was cleared or coloured: every row, the X included, is the card's.
        kt.assert_picture(screen, card_picture())

    def test_normal_end_gives_the_terminal_back(self):
        session, _ = self.start_card(end_marker="#")
        session.type("x")
        screen = self.assert_given_back(session, 0)
        # The card and the cursor stay where the program left them; the marker follows it.
        expected = card_picture()
        expected.put(PROMPT_CURSOR[0], PROMPT_CURSOR[1], "#", None)
        kt.assert_picture(screen, expected)

    def test_the_users_tab_stops_and_colours_stay(self):
        # Stops every 4 columns set before the guide: tmux cannot say which stops it has, so
        # the guide sets none of its own and a tab after it still reaches column 5. Its end
        # leaves the screen clear in the terminal's own colours.
        vela = kt.program(os.path.join(kt.guide_dir(), "vela"))
        script = "tabs -4 && %s; printf 'a\\tb'" % shlex.quote(vela)
        session = self.start(["sh", "-c", script], cwd=kt.guide_dir(), end_marker="#")
        mm.wait_main_menu(session)
        mm.answer(session, "9")  # a listing of one page in columns, which the guide would tab to
        session.wait_for_text("Press any key to continue")
        session.type(" ")
        mm.wait_main_menu(session)
        mm.answer(session, "14")
        session.wait_for_text("EXIT MENU", row=10)
        mm.answer(session, "1")
        screen = self.assert_given_back(session, 0)
        self.assertEqual(screen.text(1).rstrip(), "a   b#")
        for row in range(1, kt.ROWS + 1):
            for column in range(1, kt.COLUMNS + 1):
                cell = screen.cell(row, column)
                self.assertEqual((cell.fg, cell.bg), (None, None),
                                 "row %d, column %d is not in the terminal's colours"
                                 % (row, column))

    def test_signals_give_the_terminal_back(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGSEGV):
            with self.subTest(signal=sig.name):
                session, _ = self.start_card(end_marker="#")
                session.kill(sig)
                self.assert_given_back(session, 128 + sig)
                session.close()

    def test_resize_below_80x25_and_back(self):
        session, screen = self.start_card()
        for width, height in ((80, 24), (79, 25), (30, 10)):
            session.resize(width, height)
            screen = session.wait_still(since=screen)
            lines = [r for r in range(1, screen.height + 1) if screen.text(r).strip()]
            # The notice alone, from the top row on, wrapped at blanks where it is too long, and
            # below it how to leave.
            self.assertEqual(lines, list(range(1, len(lines) + 1)), screen.dump())
            notice = " ".join(screen.text(r).strip() for r in lines)
            self.assertEqual(notice, "Please make the window at least 80 by 25 (it is %d by %d). "
                             "Press Ctrl+C to leave." % (width, height), screen.dump())
        small = screen

        # Larger than 80x25: the card at the top-left corner, the rest blank.
        session.resize(100, 30)
        large = session.wait_still(since=small)
        kt.assert_picture(large, card_picture())
        self.assertEqual(large.cursor, PROMPT_CURSOR)
        for r in range(1, 31):
            text = large.text(r, 81) if r <= 25 else large.text(r)
            self.assertEqual(text.strip(), "", "row %d outside the card:\n%s" % (r, large.dump()))

        session.resize(80, 25)
        back = session.wait_for(lambda s: s.width == 80 and s.text(23).startswith(PROMPT),
                                "the card at 80x25")
        kt.assert_picture(back, card_picture())
        self.assertEqual(back.cursor, PROMPT_CURSOR)
        session.type("x")
        self.assertEqual(session.wait_exit(), 0)
        self.assertEqual(session.stty_after(), session.stty_before())


if __name__ == "__main__":
    kt.main()
