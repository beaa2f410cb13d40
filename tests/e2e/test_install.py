"""The installed guide: `cmake --install` into a fresh prefix, then the launcher started from
an unrelated directory shows the guide on the installed content, its commands read that
content, the checker passes it, and the manual pages and the bash completion are in place."""

import json
import os
import shutil
import subprocess
import tempfile
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402
from test_main_menu import AFTER_LISTING, answer, main_menu_picture, \
    wait_main_menu  # noqa: E402

STORE_BANNER = "****************** NOTABLE STORES *****************"


class InstallTest(kt.SessionTest):

    @classmethod
    def setUpClass(cls):
        cmake = os.environ.get("CMAKE_COMMAND") or shutil.which("cmake")
        if not cmake:
            raise RuntimeError("cmake is not installed: the install test needs it")
        cls.prefix = os.path.join(tempfile.mkdtemp(prefix="kestrova-e2e-prefix-"), "usr")
        result = subprocess.run([cmake, "--install", kt.build_dir(), "--prefix", cls.prefix],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            raise RuntimeError("cmake --install failed:\n" + result.stdout)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(os.path.dirname(cls.prefix), ignore_errors=True)

    def test_launcher_runs_the_guide_from_any_directory(self):
        bin_dir = os.path.join(self.prefix, "bin")
        elsewhere = self.make_dir()
        session = self.start("kestrova", cwd=elsewhere, end_marker="#",
                             env={"PATH": bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
        kt.assert_picture(wait_main_menu(session), main_menu_picture())
        self.assertEqual(os.path.realpath(session.executable()),
                         os.path.realpath(os.path.join(self.prefix, "share/kestrova/vela")))

        # A listing reads the installed data files.
        answer(session, "8")
        screen = session.wait_for_text("Press any key to continue . . .")
        kt.assert_text(screen, 2, 10, STORE_BANNER)
        kt.assert_text(screen, 4, 1, "Store")
        session.type("x")
        kt.assert_picture(wait_main_menu(session), main_menu_picture(AFTER_LISTING))
        answer(session, "14")
        session.wait_for_text("EXIT MENU", row=10)
        answer(session, "1")
        self.assert_ended(session, 0)

    def test_installed_commands_read_the_installed_data(self):
        kestrova = os.path.join(self.prefix, "bin", "kestrova")
        elsewhere = self.make_dir()

        def run(*args):
            result = kt.run_command([kestrova] + list(args), cwd=elsewhere)
            return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode()

        code, out, err = run("show", "hotels")
        self.assertEqual(code, 0, err)
        self.assertTrue(out.startswith("HOTELS (hotels)\n"), out[:80])
        code, out, err = run("show", "hotels", "--format", "json")
        self.assertEqual((code, len(json.loads(out))), (0, 47), err)
        code, out, err = run("search", "w", "44th")
        self.assertEqual(code, 0, err)
        self.assertIn("246 W 44th St", out)
        code, out, err = run("--help")
        self.assertIn("The guide's folder: %s\n" % os.path.join(self.prefix, "share", "kestrova"),
                      out)

    def test_checker_passes_the_installed_content(self):
        result = subprocess.run([os.path.join(self.prefix, "bin", "velcheck"),
                                 os.path.join(self.prefix, "share", "kestrova")],
                                cwd=self.make_dir(), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=kt.TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_manual_page(self):
        with open(os.path.join(self.prefix, "share", "man", "man1", "kestrova.1")) as f:
            page = f.read()
        self.assertTrue(page.startswith(".TH KESTROVA 1 "), page[:80])
        version = subprocess.run([os.path.join(self.prefix, "bin", "kestrova"), "--version"],
                                 stdout=subprocess.PIPE, text=True, timeout=kt.TIMEOUT).stdout
        self.assertIn('"Kestrova %s"' % version.split()[1], page.split("\n")[0])
        for topic in ("COMSPEC", "velcheck", ".SH EXIT STATUS", "kestrova show", "kestrova search",
                      "kestrova list", "kestrova check", r"\-\-data", r"\-\-format",
                      r"\-\-in"):
            self.assertIn(topic, page)
        # man velcheck shows the same page.
        with open(os.path.join(self.prefix, "share", "man", "man1", "velcheck.1")) as f:
            self.assertEqual(f.read(), ".so man1/kestrova.1\n")

    def test_bash_completion(self):
        script = os.path.join(self.prefix, "share", "bash-completion", "completions", "kestrova")
        bin_dir = os.path.join(self.prefix, "bin")

        def complete(*words):
            # Completes the last word, as bash does on Tab.
            quoted = " ".join("'%s'" % w for w in words)
            command = ('source "$1"; COMP_WORDS=(%s); COMP_CWORD=%d; _kestrova; '
                       'printf "%%s\\n" "${COMPREPLY[@]}"' % (quoted, len(words) - 1))
            result = kt.run_command(["bash", "-c", command, "bash", script], cwd=self.make_dir(),
                                    env={"PATH": bin_dir + ":/usr/bin:/bin"}, stderr=None)
            return result.stdout.decode().split()

        self.assertEqual(complete("kestrova", ""), ["list", "show", "search", "check"])
        self.assertEqual(complete("kestrova", "show", "o"), ["off-broadway"])
        self.assertEqual(complete("kestrova", "search", "x", "--in", "b"), ["broadway", "bus"])
        self.assertEqual(complete("kestrova", "show", "--format", "c"), ["csv"])


if __name__ == "__main__":
    kt.main()
