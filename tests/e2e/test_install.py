"""The installed guide, both ways it is installed: `cmake --install` into a fresh prefix, and
the Debian package that cpack makes, checked by lintian and unpacked into a fresh root. From an
unrelated directory the launcher runs the guide on the installed content, museums included; its
commands read that content; the checker passes it; the manual pages render without a warning;
the uninstall removes what `cmake --install` put in place and the folders it made; and the
README's ways work after each other in any order, with the steps of root (sudo) in a build
folder of an ordinary user."""

import glob
import gzip
import json
import os
import pwd
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402
from test_main_menu import AFTER_LISTING, answer, main_menu_picture, \
    leave_through_exit_menu, wait_main_menu  # noqa: E402
from test_museum import MUSEUM_BANNER, MUSEUM_PAGES  # noqa: E402

STORE_BANNER = "****************** NOTABLE STORES *****************"
PRESS_ANY_KEY = "Press any key to continue . . ."


def tool(name, package):
    """The path of a tool the test needs; its absence fails the test (it is never skipped)."""
    path = shutil.which(name)
    if not path:
        raise RuntimeError("%s is not installed: the install test needs it (apt-get install %s)"
                           % (name, package))
    return path


def run(command, cwd=None, env=None, user=None):
    """Runs a command to its end (as the ids `user` if given); returns its status, standard
    output and standard error."""
    result = kt.run_command(command, cwd=cwd, env=env, timeout=max(kt.TIMEOUT, 300), user=user)
    return (result.returncode, result.stdout.decode("utf-8", "replace"),
            result.stderr.decode("utf-8", "replace"))


def cmake_install(prefix):
    code, out, err = run([tool("cmake", "cmake"), "--install", kt.build_dir(), "--prefix", prefix])
    if code != 0:
        raise RuntimeError("cmake --install failed:\n" + out + err)


def make_package(folder):
    """Makes the build's Debian package in `folder` and returns its path."""
    config = os.path.join(kt.build_dir(), "CPackConfig.cmake")
    code, out, err = run([tool("cpack", "cmake"), "-G", "DEB", "--config", config, "-B", folder])
    packages = glob.glob(os.path.join(folder, "kestrova_*.deb"))
    if code != 0 or len(packages) != 1:
        raise RuntimeError("cpack made no package:\n" + out + err)
    return packages[0]


def files_under(root):
    """Every file and link under root, as paths relative to it."""
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, _, names in os.walk(root) for name in names)


def manual_page(path):
    """The text `man -l` shows for a page, and what it reports with --warnings."""
    code, out, err = run([tool("man", "man-db"), "--warnings", "-l", path],
                         env=dict(os.environ, MANWIDTH="80", LANG="C.UTF-8"))
    return code, out, err


def page_through_museums(test, session, names):
    """Turns the thirteen museum pages of the shipped data, checking that velb shows them from
    the program folder, and returns once the key of the last page is typed."""
    first = 0
    for count in MUSEUM_PAGES:
        name = names[first]
        session.wait_for(lambda s: MUSEUM_BANNER in s.text(2) and
                         s.text(6).startswith(name) and s.contains(PRESS_ANY_KEY),
                         "the museum page of %s" % name)
        test.assertTrue(session.executable().endswith("/libexec/kestrova/velb"),
                        session.executable())
        session.type("x")
        first += count
    test.assertEqual(first, len(names))


class InstallTest(kt.SessionTest):
    """`cmake --install` of the build tree into a fresh prefix."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = os.path.join(tempfile.mkdtemp(prefix="kestrova-e2e-prefix-"), "usr")
        cmake_install(cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(os.path.dirname(cls.prefix), ignore_errors=True)

    def test_launcher_runs_the_guide_from_any_directory(self):
        bin_dir = os.path.join(self.prefix, "bin")
        elsewhere = self.make_dir()
        session = self.start("kestrova", cwd=elsewhere, end_marker="#",
                             env={"PATH": bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
        kt.assert_picture(wait_main_menu(session), main_menu_picture())
        # vela runs from the programs' folder, through its link in the guide's folder.
        self.assertEqual(os.path.realpath(session.executable()),
                         os.path.realpath(os.path.join(self.prefix, "libexec/kestrova/vela")))

        # A listing reads the installed data files.
        answer(session, "8")
        screen = session.wait_for_text(PRESS_ANY_KEY)
        kt.assert_text(screen, 2, 10, STORE_BANNER)
        kt.assert_text(screen, 4, 1, "Store")
        session.type("x")
        kt.assert_picture(wait_main_menu(session), main_menu_picture(AFTER_LISTING))
        leave_through_exit_menu(self, session)

    def test_installed_commands_read_the_installed_data(self):
        kestrova = os.path.join(self.prefix, "bin", "kestrova")
        elsewhere = self.make_dir()

        code, out, err = run([kestrova, "show", "hotels"], cwd=elsewhere)
        self.assertEqual(code, 0, err)
        self.assertTrue(out.startswith("HOTELS (hotels)\n"), out[:80])
        code, out, err = run([kestrova, "show", "hotels", "--format", "json"], cwd=elsewhere)
        self.assertEqual((code, len(json.loads(out))), (0, 47), err)
        code, out, err = run([kestrova, "search", "w", "44th"], cwd=elsewhere)
        self.assertEqual(code, 0, err)
        self.assertIn("246 W 44th St", out)
        code, out, err = run([kestrova, "--help"], cwd=elsewhere)
        self.assertIn("The guide's folder: %s\n" % os.path.join(self.prefix, "share", "kestrova"),
                      out)

    def test_checker_passes_the_installed_content(self):
        code, out, err = run([os.path.join(self.prefix, "bin", "velcheck"),
                              os.path.join(self.prefix, "share", "kestrova")], cwd=self.make_dir())
        self.assertEqual(code, 0, out + err)

    def test_manual_page(self):
        pages = os.path.join(self.prefix, "share", "man", "man1")
        with gzip.open(os.path.join(pages, "kestrova.1.gz"), "rt") as f:
            page = f.read()
        self.assertTrue(page.startswith(".TH KESTROVA 1 "), page[:80])
        code, version, _ = run([os.path.join(self.prefix, "bin", "kestrova"), "--version"])
        self.assertIn('"Kestrova %s"' % version.split()[1], page.split("\n")[0])
        for topic in ("COMSPEC", "velcheck", ".SH EXIT STATUS", "kestrova show", "kestrova search",
                      "kestrova list", "kestrova check", r"\-\-data", r"\-\-format",
                      r"\-\-in"):
            self.assertIn(topic, page)
        # man velcheck, man vela and man velb show the same page.
        for name in ("velcheck", "vela", "velb"):
            self.assertEqual(os.path.realpath(os.path.join(pages, name + ".1.gz")),
                             os.path.realpath(os.path.join(pages, "kestrova.1.gz")), name)

    def test_bash_completion(self):
        script = os.path.join(self.prefix, "share", "bash-completion", "completions", "kestrova")
        bin_dir = os.path.join(self.prefix, "bin")

        def complete(*words):
            # Completes the last word, as bash does on Tab.
            quoted = " ".join("'%s'" % w for w in words)
            command = ('source "$1"; COMP_WORDS=(%s); COMP_CWORD=%d; _kestrova; '
                       'printf "%%s\\n" "${COMPREPLY[@]}"' % (quoted, len(words) - 1))
            code, out, _ = run(["bash", "-c", command, "bash", script], cwd=self.make_dir(),
                               env={"PATH": bin_dir + ":/usr/bin:/bin"})
            return out.split()

        self.assertEqual(complete("kestrova", ""), ["list", "show", "search", "check"])
        self.assertEqual(complete("kestrova", "show", "o"), ["off-broadway"])
        self.assertEqual(complete("kestrova", "search", "x", "--in", "b"), ["broadway", "bus"])
        self.assertEqual(complete("kestrova", "show", "--format", "c"), ["csv"])


class PackageTest(kt.SessionTest):
    """The Debian package of the build tree, unpacked into a fresh root as dpkg would."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestrova-e2e-package-")
        try:
            cls.package = make_package(cls.work)
            cls.root = os.path.join(cls.work, "root")
            code, out, err = run([tool("dpkg-deb", "dpkg"), "-x", cls.package, cls.root])
            if code != 0:
                raise RuntimeError("dpkg-deb -x failed:\n" + out + err)
        except BaseException:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise
        cls.usr = os.path.join(cls.root, "usr")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_lintian_reports_nothing(self):
        # As Debian runs it on an upload: any error or warning fails.
        code, out, err = run([tool("lintian", "lintian"), "--fail-on", "error,warning",
                              self.package])
        self.assertEqual((code, out), (0, ""), out + err)

    def test_programs_stand_apart_from_the_data_linked_from_its_folder(self):
        guide = os.path.join(self.usr, "share", "kestrova")
        for program in ("vela", "velb"):
            link = os.path.join(guide, program)
            self.assertTrue(os.path.islink(link), link)
            self.assertEqual(os.readlink(link), "../../libexec/kestrova/" + program)
            self.assertTrue(os.access(link, os.X_OK), link)
        # Every file of the guide's folder beside the links is a data file.
        self.assertEqual([name for name in os.listdir(guide) if not name.endswith(".DAT") and
                          not os.path.islink(os.path.join(guide, name))], [])
        self.assertEqual(sorted(os.listdir(os.path.join(self.usr, "share", "doc", "kestrova"))),
                         ["changelog.gz", "copyright"])

    def test_hotels_stand_in_the_order_of_their_names(self):
        kestrova = os.path.join(self.usr, "bin", "kestrova")
        code, out, err = run([kestrova, "show", "hotels"], cwd=self.make_dir())
        self.assertEqual(code, 0, err)
        self.assertTrue(out.startswith("HOTELS (hotels)\n"), out[:80])
        code, out, err = run([kestrova, "show", "hotels", "--format", "json"],
                             cwd=self.make_dir())
        self.assertEqual(code, 0, err)
        names = [record["name"] for record in json.loads(out)]
        # A leading "The" sorts under T, as written.
        self.assertEqual(names, sorted(names, key=str.casefold))
        self.assertEqual(len(names), 47)

    def test_museums_through_the_launcher(self):
        bin_dir = os.path.join(self.usr, "bin")
        code, out, err = run([os.path.join(bin_dir, "kestrova"), "show", "museums", "--format",
                              "json"])
        self.assertEqual(code, 0, err)
        names = [record["name"] for record in json.loads(out)]
        session = self.start("kestrova", cwd=self.make_dir(), end_marker="#",
                             env={"PATH": bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
        kt.assert_picture(wait_main_menu(session), main_menu_picture())
        pid = session.pid
        answer(session, "3")
        page_through_museums(self, session, names)
        # velb hands back to vela, which starts afresh in the same process.
        kt.assert_picture(wait_main_menu(session), main_menu_picture())
        self.assertEqual(session.pid, pid)
        self.assertTrue(session.executable().endswith("/libexec/kestrova/vela"),
                        session.executable())
        leave_through_exit_menu(self, session)

    def test_manual_pages_render_without_warnings(self):
        pages = sorted(glob.glob(os.path.join(self.usr, "share", "man", "man1", "*")))
        self.assertEqual([os.path.basename(page) for page in pages],
                         ["kestrova.1.gz", "vela.1.gz", "velb.1.gz", "velcheck.1.gz"])
        shown = {}
        for page in pages:
            code, out, err = manual_page(page)
            self.assertEqual((code, err), (0, ""), page)
            self.assertIn("kestrova", out.split("\n\n")[1], page)
            shown[os.path.basename(page)] = out
        # vela and velb are names of the launcher's page.
        self.assertEqual(shown["vela.1.gz"], shown["kestrova.1.gz"])
        self.assertEqual(shown["velb.1.gz"], shown["kestrova.1.gz"])


def folders_under(root):
    """Every folder under root, and root itself, as paths relative to it."""
    return sorted(os.path.relpath(folder, root) for folder, _, _ in os.walk(root))


class UninstallTest(kt.SessionTest):
    """The uninstall of a `cmake --install`."""

    def test_uninstall_removes_what_the_install_put_in_place(self):
        cmake = tool("cmake", "cmake")
        script = [cmake, "-P", os.path.join(kt.build_dir(), "uninstall.cmake")]
        # (the folders there before the install, which stay; how many installs; the
        # uninstall, as the README gives it or as the build's target)
        cases = (
            ([], 1, script),
            (["bin", "share/man", "share/doc"], 1,
             [cmake, "--build", kt.build_dir(), "--target", "uninstall"]),
            (["bin"], 2, script),
        )
        for before, installs, uninstall in cases:
            with self.subTest(before=before, installs=installs):
                prefix = os.path.join(self.make_dir(), "local")
                for folder in before:
                    os.makedirs(os.path.join(prefix, folder))
                kept = folders_under(prefix) if before else []
                for _ in range(installs):
                    cmake_install(prefix)
                installed = files_under(prefix)
                self.assertIn(os.path.join("libexec", "kestrova", "vela"), installed)
                # A package made in between installs under DESTDIR: the uninstall still knows
                # the prefix of the install, and removes nothing outside it.
                make_package(self.make_dir())

                code, out, err = run(uninstall)
                self.assertEqual(code, 0, out + err)
                self.assertEqual(files_under(prefix) if before else [], [])
                # The folders the install made go; those it found stay.
                self.assertEqual(folders_under(prefix) if os.path.exists(prefix) else [], kept)
                for path in installed:
                    self.assertIn("Removed %s" % os.path.join(prefix, path), out)
                # The record and the manifest of the install are gone from the build folder.
                for name in ("kestrova_installed.txt", "install_manifest.txt"):
                    self.assertFalse(os.path.exists(os.path.join(kt.build_dir(), name)), name)
                # Once more: nothing is recorded any longer, and nothing happens.
                code, out, err = run(uninstall)
                self.assertEqual(code, 0, out + err)
                self.assertIn("Nothing to remove", out)


def owned_by(root, uid):
    """The paths under root (relative to it) that belong to the user id."""
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, folders, names in os.walk(root) for name in folders + names
                  if os.lstat(os.path.join(folder, name)).st_uid == uid)


@unittest.skipUnless(os.geteuid() == 0, "the steps of root and of a user need root to run")
class OrderTest(kt.SessionTest):
    """The README's ways one after another, in a Release build folder of an ordinary user
    (nobody), with the steps the README runs through sudo run by root: each works after any
    other."""

    def setUp(self):
        try:
            entry = pwd.getpwnam("nobody")
        except KeyError:
            self.skipTest("there is no user nobody to build as")
        self.user = (entry.pw_uid, entry.pw_gid)
        self.work = self.make_dir()
        os.chmod(self.work, 0o755)
        self.home = os.path.join(self.work, "home")
        os.mkdir(self.home)
        os.chown(self.home, *self.user)
        if run(["test", "-r", os.path.join(kt.source_dir(), "CMakeLists.txt")],
               user=self.user)[0] != 0:
            self.skipTest("the user nobody cannot read the source tree")
        self.env = dict(os.environ, HOME=self.home)
        self.build = os.path.join(self.home, "build-release")
        self.as_user([tool("cmake", "cmake"), "-S", kt.source_dir(), "-B", self.build,
                      "-DCMAKE_BUILD_TYPE=Release", "-DKESTROVA_TESTS=OFF"])
        self.as_user([tool("cmake", "cmake"), "--build", self.build, "-j4"])

    def step(self, command, user=None, cwd=None):
        code, out, err = run(command, cwd=cwd, env=self.env, user=user)
        self.assertEqual(code, 0, "%s failed:\n%s%s" % (" ".join(command), out, err))
        return out

    def as_user(self, command, cwd=None):
        return self.step(command, self.user, cwd)

    def test_the_ways_of_the_readme_in_any_order(self):
        cmake, cpack = tool("cmake", "cmake"), tool("cpack", "cmake")
        system = os.path.join(self.work, "usr", "local")  # /usr/local, as root sees it
        own = os.path.join(self.home, "guide")  # --prefix DIR of the user's own
        uninstall = [cmake, "-P", os.path.join(self.build, "uninstall.cmake")]

        def package():
            for old in glob.glob(os.path.join(self.build, "kestrova_*.deb")):
                os.remove(old)
            self.as_user([cpack], cwd=self.build)
            packages = glob.glob(os.path.join(self.build, "kestrova_*.deb"))
            self.assertEqual(len(packages), 1)
            return packages[0]

        # Installed and removed again by root: nothing of root's is left in the build folder.
        self.step([cmake, "--install", self.build, "--strip", "--prefix", system])
        self.step(uninstall)
        self.assertEqual(owned_by(self.build, 0), [])
        self.assertEqual(files_under(system), [])
        # The package after that, and installed by root (unpacked into a root of its own).
        deb = package()
        root = os.path.join(self.work, "root")
        self.step([tool("dpkg-deb", "dpkg"), "-x", deb, root])
        self.assertIn("HOTELS (hotels)", self.step([os.path.join(root, "usr/bin/kestrova"),
                                                    "show", "hotels"]))
        # Root's install, then the user's package and the user's own install after it, then
        # root's uninstall (of the last install) and the build's target once more.
        self.step([cmake, "--install", self.build, "--strip", "--prefix", system])
        package()
        self.as_user([cmake, "--install", self.build, "--prefix", own])
        self.step(uninstall)
        self.assertFalse(os.path.exists(own))
        self.assertIn("Nothing to remove", self.step([cmake, "--build", self.build, "--target",
                                                      "uninstall"]))
        package()
        self.assertEqual(owned_by(self.build, 0), [])


class PackageListTest(unittest.TestCase):
    """The Debian packages are listed once, in packaging/apt/, and every command that installs
    packages takes them from there."""

    def test_each_package_once_with_its_reason_and_every_install_from_the_lists(self):
        root = kt.source_dir()
        seen = {}
        for path in sorted(glob.glob(os.path.join(root, "packaging", "apt", "*.txt"))):
            with open(path) as f:
                for number, line in enumerate(f, 1):
                    names, _, reason = line.partition("#")
                    if not names.strip():
                        continue
                    where = "%s:%d" % (os.path.relpath(path, root), number)
                    self.assertEqual(len(names.split()), 1, "one package a line: " + where)
                    self.assertTrue(reason.strip(), "no reason given: " + where)
                    name = names.strip()
                    self.assertNotIn(name, seen, "%s listed again at %s" % (name, where))
                    seen[name] = where
        self.assertIn("libcli11-dev", seen)
        for name in ["README.md", ".ci/run"] + glob.glob(os.path.join(root, "doc", "*.md")):
            with open(os.path.join(root, name)) as f:
                for line in f:
                    if "apt-get install" in line and "./" not in line:
                        named = [word for word in line.split() if word in seen]
                        self.assertEqual(named, [], "%s names packages: %s" % (name, line))


if __name__ == "__main__":
    kt.main()
