"""vela's title screen and main menu as a person sees it in a terminal: the picture and its
colours, "Redo from start", the break with Ctrl+C, input that ends early, and the key wait run
by the command interpreter that COMSPEC names."""

import os
import re
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402

PROMPT = "  Make Selection   "
PROMPT_CURSOR = (21, 32 + len(PROMPT))
CREDIT_LINE = "   A guide to New York City   "
BOX = kt.attribute(15, 4)
STARS = kt.attribute(5, 2)
TITLE = kt.attribute(15, 2)
REPORT = r"at address [0-9A-F]{4}:[0-9A-F]{4}"
MENU_LINES = (
    "      MAIN MENU      ",
    " " * 21,
    "  1 - THEATERS       ",
    "  2 - RESTAURANTS    ",
    "  3 - MUSEUMS        ",
    "  4 - PARKS/BEACHES  ",
    "  5 - HOTELS         ",
    "  6 - NIGHTCLUBS     ",
    "  7 - SIGHTSEEING    ",
    "  8 - NOTABLE STORES ",
    "  9 - NEIGHBORHOODS  ",
    " 10 - TRANSPORTATION ",
    " 11 - SPORTS ARENAS  ",
    " 12 - LANDMARKS      ",
    " 13 - ZOOS/AQUARIUMS ",
    " 14 - QUIT (EXIT)    ",
    " " * 21,
)


def main_menu_picture(fill=kt.attribute(7, 0)):
    """The title screen and the menu box of every pass, with the prompt at row 21, on a screen
    cleared in the colours current before the pass (fill): 14 on 0 after a listing, 0 on 0
    after a sub-menu, 7 on 0 at the start and after a number that is no item."""
    p = kt.Picture(fill_attr=fill)
    p.put(2, 2, "* * * * * * * * * * * * * *  ", STARS)
    p.put(2, 31, "        Kestrova        ", TITLE)
    p.put(2, 55, " * * * * * * * * * * * * *", STARS)
    p.put(3, 2, " " * 34 + "Version  1.0 " + " " * 32, TITLE)
    p.put(23, 2, "* * * * * * * * * * * * * ", STARS)
    p.put(23, 28, CREDIT_LINE, TITLE)
    p.put(23, 58, " * * * * * * * * * * *", STARS)
    for row, line in enumerate(MENU_LINES, 4):
        p.put(row, 32, line, BOX)
    p.put(21, 32, PROMPT, BOX)
    return p


AFTER_LISTING = kt.attribute(14, 0)


def start_vela(test, cwd=None, **kwargs):
    """vela of the guide folder (or of a copy of it, cwd), started there, once its main menu
    is on the screen."""
    cwd = cwd or kt.guide_dir()
    session = test.start([kt.program(os.path.join(cwd, "vela"))], cwd=cwd, **kwargs)
    return session, wait_main_menu(session)


def wait_main_menu(session):
    """Waits for a freshly drawn main menu with the cursor at its prompt."""
    return session.wait_for(lambda s: s.cursor == PROMPT_CURSOR and s.text(21) ==
                            main_menu_picture().text(21) and s.contains(CREDIT_LINE),
                            "the main menu")


def answer(session, text):
    session.type(text)
    session.keys("Enter")


def leave_through_exit_menu(test, session):
    """14 at the main menu and 1 in the exit menu: the guide ends with status 0."""
    answer(session, "14")
    session.wait_for_text("EXIT MENU", row=10)
    answer(session, "1")
    test.assert_ended(session, 0)


class MainMenuTest(kt.SessionTest):

    def test_title_screen_and_menu(self):
        session, screen = start_vela(self)
        kt.assert_picture(screen, main_menu_picture())
        self.assertEqual(screen.cursor, PROMPT_CURSOR)
        self.assertTrue(screen.cursor_visible)
        self.assertFalse(screen.autowrap)
        self.assertFalse(screen.alternate)

    def test_redo_from_start_then_a_number_outside_the_menu_redraws(self):
        session, screen = start_vela(self)
        answer(session, "abc")
        screen = session.wait_for_text("Redo from start", row=23)
        expected = main_menu_picture()
        expected.put(21, 51, "abc", BOX)
        expected.put(23, 1, "Redo from start", BOX)
        expected.put(24, 1, PROMPT, BOX)
        kt.assert_picture(screen, expected)
        self.assertEqual(screen.cursor, (24, 1 + len(PROMPT)))

        # 15 is no item: the whole screen is drawn again, nothing of the rows below is left.
        answer(session, "15")
        screen = wait_main_menu(session)
        kt.assert_picture(screen, main_menu_picture())

    def test_break_after_typing(self):
        session, screen = start_vela(self, end_marker="#")
        session.type("12")
        # The key typed along with Ctrl+C comes before the pause: it must not end it.
        session.keys("C-c", "z")
        screen = session.wait_for_text("Hit any key to return to system", row=22)
        expected = main_menu_picture()
        expected.put(21, 51, "12*Break*", BOX)
        expected.put(22, 1, "Hit any key to return to system", BOX)
        kt.assert_picture(screen, expected)
        screen = session.wait_still()
        self.assertFalse(session.ended(), "a key typed before the pause ended it")

        session.type("x")
        screen = self.assert_ended(session, 0)
        # The screen stays as the program left it; the cursor is below the pause text.
        self.assertEqual(screen.find("#"), (23, 1))
        kt.assert_text(screen, 21, 32, PROMPT + "12*Break*")

    def test_input_that_ends_before_enter_is_reported_to_the_redirected_output(self):
        vela = kt.program(os.path.join(kt.guide_dir(), "vela"))
        work = self.make_dir()
        with open(os.path.join(work, "answers.txt"), "wb") as f:
            f.write(b"12")
        reports = []
        for _ in range(2):  # the address names the failing place the same way every run
            session = self.start("%s < answers.txt > out.txt" % shlex.quote(vela), cwd=work)
            screen = self.assert_ended(session, 62)
            self.assertFalse(screen.contains("Hit any key"), "no pause with redirected output")
            with open(os.path.join(work, "out.txt"), "rb") as f:
                report = f.read()
            self.assertRegex(report, re.compile(
                (r"\A\r\nInput past end of file in module VELA     %s\r\n\Z" % REPORT).encode()))
            reports.append(report)
            session.close()
        self.assertEqual(reports[0], reports[1])

    def test_comspec_runs_the_key_wait(self):
        work = self.make_dir()
        calls, settings = os.path.join(work, "calls"), os.path.join(work, "stty")
        interpreter = os.path.join(work, "interpreter.sh")
        with open(interpreter, "w") as f:
            f.write("#!/bin/sh\n"
                    "# Records how it was started and the terminal it got, then waits for a key.\n"
                    "printf '[%%s]' \"$@\" >> %(calls)s\n"
                    "echo >> %(calls)s\n"
                    "stty -g >> %(settings)s\n"
                    "saved=$(stty -g)\n"
                    "trap 'stty \"$saved\"; exit 130' INT\n"
                    "printf 'Strike a key when ready . . . '\n"
                    "stty -icanon -echo min 1 time 0\n"
                    "dd bs=1 count=1 of=/dev/null 2>/dev/null\n"
                    "stty \"$saved\"\n"
                    "echo\n" % {"calls": shlex.quote(calls), "settings": shlex.quote(settings)})
        os.chmod(interpreter, 0o755)
        session, screen = start_vela(self, env={"COMSPEC": interpreter}, end_marker="#")

        # Notable stores: one page, then the interpreter's wait at the program's cursor,
        # in the terminal settings the user had.
        answer(session, "8")
        screen = session.wait_for_text("Strike a key when ready")
        row, _ = screen.find("Press any key to continue . . .")
        self.assertEqual(screen.find("Strike a key when ready"), (row + 1, 1), screen.dump())
        with open(calls) as f:
            self.assertEqual(f.read(), "[/C][PAUSE]\n")
        with open(settings) as f:
            self.assertEqual(f.read().strip(), session.stty_before())
        session.type("x")
        kt.assert_picture(wait_main_menu(session), main_menu_picture(AFTER_LISTING))

        # Ctrl+C during the wait ends the interpreter, not the guide ...
        answer(session, "8")
        screen = session.wait_for_text("Strike a key when ready")
        session.keys("C-c")
        kt.assert_picture(wait_main_menu(session), main_menu_picture(AFTER_LISTING))
        self.assertFalse(session.ended())
        with open(calls) as f:
            self.assertEqual(f.read(), "[/C][PAUSE]\n" * 2)

        # ... and the guide's own break handling is back at the prompt.
        session.type("7")
        session.keys("C-c")
        session.wait_for_text("7*Break*", row=21)
        session.wait_for_text("Hit any key to return to system", row=22)
        session.type("x")
        self.assert_ended(session, 0)


if __name__ == "__main__":
    kt.main()
