"""The guide on terminals of other kinds, as TERM and the environment name them: a terminal
that cannot place the cursor (TERM=dumb), or not in ANSI's language (vt52), is refused with a message before anything is sent to
it, with no terminal at all TERM does not matter, NO_COLOR draws in reverse video and bold, the
keypad is in transmit mode only while the guide has the terminal, and st's keypad-normal keys
edit the line."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402
import test_main_menu as mm  # noqa: E402

REFUSAL = "kestrova needs a full-screen ANSI terminal, and TERM={} is not one"


class TerminalKindsTest(kt.SessionTest):

    def test_dumb_terminal_gets_a_message_and_status_1(self):
        # dumb cannot place the cursor; vt52 can, but in a language other than ANSI's.
        vela = kt.program(os.path.join(kt.guide_dir(), "vela"))
        for term in ("dumb", "vt52"):
            with self.subTest(term=term):
                session = self.start([vela], cwd=kt.guide_dir(), env={"TERM": term},
                                     end_marker="#")
                self.assertEqual(session.wait_exit(), 1, "exit status")
                self.assertEqual(session.stty_after(), session.stty_before(),
                                 "the terminal settings differ after the program")
                screen = session.wait_for_text("#")
                # The message is all the terminal got: no clear, no colour, no query.
                self.assertEqual(screen.text(1), REFUSAL.format(term).ljust(80))
                self.assertEqual(screen.text(2).rstrip(), "#")
                self.assertNotIn("\x1b[", screen.raw, "the terminal got colours")

    def test_dumb_without_any_terminal_runs_as_before(self):
        # No controlling terminal, input at its end and the output to a file: the prompt's
        # end-of-input report is all there is, whatever TERM says.
        work = self.make_dir()
        kt.copy_guide(work)
        env = dict(os.environ, TERM="dumb")
        status = kt.run_command(["sh", "-c", "exec ./vela </dev/null >out"], cwd=work,
                                env=env, stdout=None).returncode
        self.assertEqual(status, 62)
        with open(os.path.join(work, "out"), "rb") as f:
            self.assertIn(b"Input past end of file", f.read())

    def test_keypad_transmit_mode_only_while_the_guide_has_the_terminal(self):
        work = self.make_dir()
        interpreter = os.path.join(work, "interpreter.sh")
        with open(interpreter, "w") as f:
            f.write("#!/bin/sh\n"
                    "printf 'Strike a key when ready . . . '\n"
                    "saved=$(stty -g)\n"
                    "stty -icanon -echo min 1 time 0\n"
                    "dd bs=1 count=1 of=/dev/null 2>/dev/null\n"
                    "stty \"$saved\"\n")
        os.chmod(interpreter, 0o755)
        session, screen = mm.start_vela(self, env={"COMSPEC": interpreter}, end_marker="#")

        def keypad():
            return session.tmux_run("display", "-p", "-t", session.target,
                                    "#{keypad_cursor_flag} #{keypad_flag}").strip()

        self.assertEqual(keypad(), "1 1", "no smkx at the start")
        # The key wait's child runs on a pseudo-terminal of the guide's own: the real terminal
        # keeps the guide's modes throughout, and after the child too.
        mm.answer(session, "8")
        session.wait_for_text("Strike a key when ready")
        session.type("x")
        mm.wait_main_menu(session)
        self.assertEqual(keypad(), "1 1", "the keypad left transmit mode with the child")
        mm.leave_through_exit_menu(self, session)
        self.assertEqual(keypad(), "0 0", "the keypad is left in transmit mode")

    def test_no_color_draws_the_menu_box_in_reverse_video(self):
        session, screen = mm.start_vela(self, env={"NO_COLOR": "1"})
        kt.assert_picture(screen, mm.main_menu_picture(), check_attributes=False)
        codes = [int(code) for parameters in re.findall(r"\x1b\[([0-9;:]*)m", screen.raw)
                 for code in re.split("[;:]", parameters) if code]
        # 39 and 49 are the terminal's own colours, which tmux sends back to.
        colours = [c for c in codes if (30 <= c <= 48 or 90 <= c <= 107) and c not in (39, 49)]
        self.assertEqual(colours, [], "colour SGR with NO_COLOR")
        # The box is white (15, bright) on red: reverse video and bold; the black screen
        # around it is plain.
        for row in range(4, 21):
            for column in range(32, 53):
                cell = screen.cell(row, column)
                self.assertEqual((cell.reverse, cell.bold), (True, True), (row, column))
        for row, column in ((2, 1), (12, 10), (24, 80)):
            self.assertFalse(screen.cell(row, column).reverse, (row, column))

    def test_st_keypad_normal_keys_at_the_prompt(self):
        # st with its keypad in normal mode: ESC [ P is Del, ESC [ 4 h Ins, ESC [ J Ctrl+End.
        session, screen = mm.start_vela(self)
        row, column = mm.PROMPT_CURSOR
        session.type("12345")
        session.keys("Home")
        session.type("\x1b[P")  # Del: "2345"
        session.type("\x1b[4h")  # Ins, then 9 goes in front: "92345"
        session.type("9")
        session.keys("Right")
        session.type("\x1b[J")  # Ctrl+End from the 3: "92"
        screen = session.wait_for(lambda s: s.cursor == (row, column + 2), "the edited line")
        screen = session.wait_still()
        kt.assert_text(screen, row, column, "92   ")


if __name__ == "__main__":
    kt.main()
