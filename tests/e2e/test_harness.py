"""The harness itself, on small shell programs instead of the guide: the cells that tmux's
capture leaves out come with their backgrounds from the replay, the replay follows a resize,
and a difference between the two views names the cell and what each view shows."""

import os
import shlex
import sys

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


if __name__ == "__main__":
    kt.main()
