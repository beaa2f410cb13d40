"""The bash completions of the source tree, kestrova's and velcheck's, run as bash runs them on
Tab: the function of each, with the words of the line, in a folder of awkward names, against
the build's programs. Each reply is one name as it is; bash quotes it on the line."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402

# Folders whose names hold a blank, a quote and glob characters, beside a file that one of them
# would match as a pattern.
FOLDERS = ["my guide", "[x]", "it's", "a*b"]
FILES = ["x", "ab", "my file"]


class CompletionTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrova-completion-")
        for name in FOLDERS:
            os.mkdir(os.path.join(cls.work, name))
        for name in FILES:
            open(os.path.join(cls.work, name), "w").close()
        cls.path = os.path.join(kt.build_dir(), "bin") + ":/usr/bin:/bin"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def complete(self, program, *words):
        """The replies to Tab after the words (the last one the word completed), by the
        function the completion file names for the program, and the compopt options it asked
        for."""
        script = os.path.join(kt.source_dir(), "doc", "%s.bash-completion" % program)
        # compopt works only inside a completion that bash runs itself: here it notes what it
        # was asked.
        command = ('compopt() { printf "compopt %s\\0" "$*"; }; source "$1"; shift; '
                   'COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
                   'read -ra registered < <(complete -p "$1"); "${registered[2]}"; '
                   'printf "%s\\0" "${COMPREPLY[@]}"')
        result = kt.run_command(["bash", "--norc", "--noprofile", "-c", command, "bash", script,
                                 program] + list(words),
                                cwd=self.work, env=dict(os.environ, PATH=self.path))
        self.assertEqual(result.returncode, 0, result.stderr)
        replies = [r for r in result.stdout.decode("utf-8", "replace").split("\0") if r]
        options = [r for r in replies if r.startswith("compopt ")]
        return [r for r in replies if not r.startswith("compopt ")], options

    def test_commands_options_and_values_are_the_programs_own(self):
        # (program and words, the replies); the listing names are the build's guide's.
        cases = [
            (["kestrova", ""], ["check", "list", "search", "show"]),
            (["kestrova", "--data", "x", "s"], ["search", "show"]),
            (["kestrova", "--"], ["--data", "--help", "--list-formats", "--version"]),
            (["kestrova", "search", "-"], ["--data", "--format", "--help", "--in"]),
            (["kestrova", "--format", "csv", "list", "--"], ["--data", "--format", "--help"]),
            (["kestrova", "check", "--"], ["--data", "--help"]),
            (["kestrova", "show", "o"], ["off-broadway"]),
            (["kestrova", "show", "hotels", "th"], ["theaters"]),
            (["kestrova", "--data", "[x]", "show", "t"], ["theaters", "tours", "transportation"]),
            (["kestrova", "show", "--format", ""], ["csv", "json", "text"]),
            (["kestrova", "search", "x", "--in", "b"], ["broadway", "bus"]),
            (["kestrova", "search", ""], []),
            (["kestrova", "list", ""], []),
            (["kestrova", "check", "my guide", ""], []),
            (["kestrova", "search", "--", "-"], []),
            (["kestrova", "frob", ""], []),
            (["velcheck", "-"], ["--help", "--version"]),
        ]
        for words, replies in cases:
            with self.subTest(words=words):
                self.assertEqual(sorted(self.complete(*words)[0]), replies)

    def test_folders_are_offered_as_they_are_named(self):
        # (words after the program, the folders offered)
        cases = [
            (["--data", "my"], ["my guide"]),
            (["--data", "my\\ g"], ["my guide"]),
            (["--data", "'my g"], ["my guide"]),
            (["--data", "\"my g"], ["my guide"]),
            (["--data", "["], ["[x]"]),
            (["--data", "\\[x"], ["[x]"]),
            (["--data", "it"], ["it's"]),
            (["--data", "it\\'"], ["it's"]),
            (["--data", "a"], ["a*b"]),
            (["--data", "nothing-here"], []),
            (["show", "hotels", "--data", "["], ["[x]"]),
            (["check", "my"], ["my guide"]),
            (["check", ""], sorted(FOLDERS)),
        ]
        for words, folders in cases:
            with self.subTest(words=words):
                replies, options = self.complete("kestrova", *words)
                self.assertEqual(sorted(replies), folders)
                self.assertEqual(options, ["compopt -o filenames"])
        for words, folders in (([""], sorted(FOLDERS)), (["my"], ["my guide"]),
                               (["[x"], ["[x]"]), (["--", "it"], ["it's"]), (["x", ""], [])):
            with self.subTest(velcheck=words):
                replies, _ = self.complete("velcheck", *words)
                self.assertEqual(sorted(replies), folders)


if __name__ == "__main__":
    kt.main()
