"""The launcher's commands and the checker's command line: one table of command lines over a
small fixture data folder, each with the exit status it must end with and what it must print,
plus the formats read back (CSV with the csv module, JSON with the json module), the data
directory's errors, write errors, and the guide started on a data folder of its own."""

import csv
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402
from test_main_menu import answer, leave_through_exit_menu, wait_main_menu  # noqa: E402
from test_museum import MUSEUM_BANNER, MUSEUM_PAGES  # noqa: E402

NAMES = ["restaurants", "museums", "parks", "hotels", "nightclubs", "tours", "stores",
         "neighborhoods", "arenas", "landmarks", "zoos", "broadway", "off-broadway",
         "airlines", "rail", "bus"]

LONG_NOTE = ("A long note of exactly eighty characters that the text format has to wrap "
             "once..")
assert len(LONG_NOTE) == 80

# Parks: a glyph above 127 (0x82 is e acute), a quoted address holding a comma, a note with
# double quotes inside it, a note of 80 characters, a name too long for its column, an empty
# phone.
PARKS = [
    ("Caf\x82 Park", '"12 Main St, Queens"', "(718) 555-0101", 'The "Great Lawn" in summer'),
    ("Harbor Beach", "1 Shore Rd", "(718) 555-0102", LONG_NOTE),
    ("A Park With A Very Long Name Here", "2 Long Way", "(212) 555-0103", "Long name"),
    ("Quiet Garden", "3 Main St", "", "No phone here"),
    ("Zeta Garden", "4 Elm St", "(212) 555-0105", "Stra\xe1e garden"),
    ("Last Park", "5 Oak St", "(212) 555-0106", ""),
]
STORES = [("Store %d" % k, "%d Broadway" % k, "(212) 555-02%02d" % k) for k in range(1, 9)]
HOODS = [("Hood %d" % k, "Between %d and %d Streets" % (k, k + 1), "Note %d" % k)
         for k in range(1, 7)]
BUSES = [("Bus line %d" % k, "(800) 555-03%02d" % k) for k in range(1, 6)]
# Tours: the words of an address, against a search for the words "pier 1" in a row.
TOURS = [("Harbor Lights", '"Pier 17, South St"', "", "Ships and the East River"),
         ("Heights Walk", "128 Pierrepont St", "", "Brooklyn Heights"),
         ("Hotel Tea", '"The Pierre, 2 E 61st St"', "", "Tea at 4"),
         ("Chelsea Piers", "W 21st St at Pier 86", "", "=HYPERLINK(x) is no formula here")] + \
        [("Walk %s" % w, "Nowhere", "", "") for w in "ABCDEFGHIJKL"]


def columns(rows, *names):
    """{file name: data file bytes} for the columns of the rows."""
    return {name: kt.data_file([row[i] for row in rows]) for i, name in enumerate(names)}


def fixture_files():
    files = {}
    files.update(columns(PARKS, "PARK.DAT", "PARKADD.DAT", "PARKFONE.DAT", "PARKNOTE.DAT"))
    files.update(columns(STORES, "STORE.DAT", "STOREADD.DAT", "STOREFON.DAT"))
    files.update(columns(HOODS, "HOOD.DAT", "HOODADD.DAT", "HOODNOTE.DAT"))
    files.update(columns(BUSES, "BUS.DAT", "BUSFONE.DAT"))
    files.update(columns(TOURS, "TOUR.DAT", "TOURADD.DAT", "TOURFONE.DAT", "TOURNOTE.DAT"))
    # Zoos: the name file holds two of the seven records.
    files.update(columns([("Zoo", "1 Zoo Rd", "", "Note")] * 7,
                         "ZOO.DAT", "ZOOADD.DAT", "ZOOFONE.DAT", "ZOONOTE.DAT"))
    files["ZOO.DAT"] = kt.data_file(["Zoo", "Zoo"])
    # Broadway reads its files in turns: the address file runs out in its second turn, after
    # the name file's second turn has been read.
    files.update(columns([("Theatre", "1 W 44th St", "")] * 33,
                         "BWAY.DAT", "BWAYADD.DAT", "BWAYFONE.DAT"))
    files["BWAYADD.DAT"] = kt.data_file(["1 W 44th St"] * 20)
    return files


def project_version():
    with open(os.path.join(kt.source_dir(), "CMakeLists.txt")) as f:
        return re.search(r"project\(Kestrova VERSION ([0-9.]+)", f.read()).group(1)


class CommandLineTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        bin_dir = os.path.join(kt.build_dir(), "bin")
        cls.kestrova = kt.program(os.path.join(bin_dir, "kestrova"))
        cls.velcheck = kt.program(os.path.join(bin_dir, "velcheck"))
        cls.work = tempfile.mkdtemp(prefix="kestrova-cli-")
        cls.data = os.path.join(cls.work, "data")
        os.mkdir(cls.data)
        for name, content in fixture_files().items():
            with open(os.path.join(cls.data, name), "wb") as f:
                f.write(content)
        cls.elsewhere = os.path.join(cls.work, "elsewhere")
        os.mkdir(cls.elsewhere)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_program(self, program, *args, data=True, cwd=None):
        """Runs a program from an unrelated directory (or cwd), with --data naming the fixture
        unless data is False. Returns (status, stdout, stderr) as text."""
        kw_cwd = cwd
        argv = [program] + list(args) + (["--data", self.data] if data else [])
        result = kt.run_command(argv, cwd=kw_cwd or self.elsewhere)
        return (result.returncode, result.stdout.decode("utf-8", "backslashreplace"),
                result.stderr.decode("utf-8", "backslashreplace"))

    def kestrova_run(self, *args, **kw):
        return self.run_program(self.kestrova, *args, **kw)

    def test_table_of_commands(self):
        # (arguments, exit status, texts on standard output, texts on standard error)
        table = [
            (["list"], 0, ["NAME\tTITLE\tRECORDS\tALIASES\n", "\nhotels\tHOTELS\t47\t\n",
                           "\noff-broadway\tOFF-BROADWAY THEATERS\t29\ttheaters\n"], []),
            (["show", "parks"], 0, ["PARKS AND BEACHES (parks)", "Caf\u00e9 Park"], []),
            (["show", "par"], 0, ["PARKS AND BEACHES (parks)"], []),
            (["show", "PARKS"], 0, ["PARKS AND BEACHES (parks)"], []),
            (["show", "off"], 53, [], ["off-broadway: File not found: OFFBWAY.DAT"]),
            (["show", "xyz"], 2, [], ['no listing is named "xyz"', ", ".join(NAMES)]),
            (["show", "b"], 2, [], ['"b" names more than one listing: broadway, bus',
                                    ", ".join(NAMES)]),
            (["show"], 2, [], ["show needs a NAME", "Run 'kestrova show --help'"]),
            (["show", "parks", "--format", "xml"], 2, [], ['unknown FORMAT "xml"']),
            (["show", "hotels"], 53, [], ["kestrova: hotels: File not found: HOTEL.DAT"]),
            (["show", "zoos"], 62, [], ["zoos: Input past end of file: ZOO.DAT"]),
            (["show", "broadway"], 62, [], ["broadway: Input past end of file: BWAYADD.DAT"]),
            (["show", "stores", "hotels"], 53, [], ["File not found: HOTEL.DAT"]),
            # The guide's words name the listings it shows under them.
            (["show", "sightseeing"], 0, ["SIGHTSEEING (tours)", "Harbor Lights"], []),
            (["show", "theaters"], 62, [], ["broadway: Input past end of file: BWAYADD.DAT"]),
            (["show", "transportation"], 53, [], ["airlines: File not found: AIR.DAT"]),
            (["search", "line 5", "--in", "transportation"], 53, ["BUS SERVICE (bus)"],
             ["airlines not searched: File not found: AIR.DAT",
              "rail not searched: File not found: RAIL.DAT"]),
            # Options before, between and after the command's arguments.
            (["--format", "csv", "show", "bus"], 0, ["bus,Bus line 1,,(800) 555-0301,\r\n"], []),
            (["show", "--format=json", "bus"], 0, ['"name": "Bus line 1"'], []),
            (["--in", "tours", "search", "walk", "--format", "csv", "a"], 0,
             ["tours,Walk A,Nowhere,,\r\n"], []),
            # Arguments are data: their control bytes and bytes that are not UTF-8 escaped.
            (["show", "\x1b]0;owned\x07\x1b[2J"], 2, [],
             ['no listing is named "\\x1b]0;owned\\x07\\x1b[2J"']),
            (["show", "\udcff\udcfe"], 2, [], ['no listing is named "\\xff\\xfe"']),
            (["\x1b[31mred"], 2, [], ['unknown command "\\x1b[31mred"']),
            # An option that is not understood is a usage error, even beside -h.
            (["show", "-hot"], 2, [], ['unknown option "-o" in "-hot"']),
            (["list", "--in", "parks"], 2, [], ["option --in is for search, not for list"]),
            (["--format", "csv"], 2, [], ["option --format needs the command list, show or "
                                          "search"]),
            (["search", "main", "st", "--in", "parks"], 0, ["Caf\u00e9 Park", "Quiet Garden"],
             []),
            (["search", "STRA\u00dfE", "--in", "par"], 0, ["Zeta Garden"], []),
            (["search", "nothing-like-this", "--in", "parks"], 1, [], []),
            (["search"], 2, [], ["Run 'kestrova search --help'"]),
            (["search", "   "], 2, [], ["search needs a word to look for"]),
            (["search", "x", "--in", "nowhere"], 2, [], ['no listing is named "nowhere"']),
            (["search", "hood"], 53, ["NEIGHBORHOODS (neighborhoods)", "Hood 6"],
             ["restaurants not searched: File not found: FOOD.DAT",
              "zoos not searched: Input past end of file: ZOO.DAT"]),
            (["frobnicate"], 2, [], ['unknown command "frobnicate"']),
            # Each command's own help.
            (["show", "--help"], 0, ["Usage: kestrova show [OPTION]... NAME...\n"], []),
            (["-h", "search"], 0, ["Usage: kestrova search [OPTION]... WORD...\n", "--in NAME"],
             []),
            (["list", "-h"], 0, ["Usage: kestrova list [OPTION]...\n", "--format FORMAT"], []),
            (["check", "--help"], 0, ["Usage: kestrova check [OPTION]... [DIR]\n"], []),
        ]
        for args, status, out_texts, err_texts in table:
            with self.subTest(args=args):
                code, out, err = self.kestrova_run(*args)
                self.assertEqual(code, status, out + err)
                for text in out_texts:
                    self.assertIn(text, out)
                for text in err_texts:
                    self.assertIn(text, err)
                self.assertNotIn("\x1b", out + err)
                # Only a search that could not read some listings prints what it found.
                if status != 0 and not (args[0] == "search" and status > 2):
                    self.assertEqual(out, "")

    def test_search_matches_words_at_their_start_and_phrases_in_a_row(self):
        def found(*args):
            code, out, err = self.kestrova_run("search", *args, "--format", "json")
            self.assertIn(code, (0, 1), err)
            return [record["name"] for record in json.loads(out)]

        # "1" begins 17 and 128, not 21st or 61st; "pier" begins Pier, Piers and Pierrepont.
        self.assertEqual(found("1", "--in", "tours"), ["Harbor Lights", "Heights Walk"])
        self.assertEqual(found("pier", "--in", "tours"),
                         ["Harbor Lights", "Heights Walk", "Hotel Tea", "Chelsea Piers"])
        # A quoted argument holds its words in a row, in one field; apart, they may be anywhere.
        self.assertEqual(found("pier 1", "--in", "tours"), ["Harbor Lights"])
        self.assertEqual(found("st main", "--in", "parks"), [])
        self.assertEqual(found("st", "main", "--in", "parks"), ["Caf\u00e9 Park", "Quiet Garden"])
        self.assertEqual(found("ain", "--in", "parks"), [])
        # Punctuation only separates words, in the arguments as in the fields.
        self.assertEqual(found("pier-17,south", "--in", "tours"), ["Harbor Lights"])

    def test_csv_guards_cells_a_spreadsheet_would_compute(self):
        code, out, _ = self.kestrova_run("show", "tours", "--format", "csv")
        self.assertEqual(code, 0)
        rows = list(csv.reader(io.StringIO(out, newline="")))
        self.assertEqual(rows[4], ["tours", "Chelsea Piers", "W 21st St at Pier 86", "",
                                   "'=HYPERLINK(x) is no formula here"])
        code, out, _ = self.kestrova_run("show", "tours", "--format", "json")
        self.assertEqual(json.loads(out)[3]["note"], "=HYPERLINK(x) is no formula here")
        code, out, _ = self.kestrova_run("show", "tours")
        self.assertIn("\n  =HYPERLINK(x) is no formula here\n", out)

    def test_list_in_each_format(self):
        code, out, _ = self.kestrova_run("list")
        self.assertEqual(code, 0)
        rows = [line.split("\t") for line in out.splitlines()]
        self.assertEqual(rows[0], ["NAME", "TITLE", "RECORDS", "ALIASES"])
        self.assertEqual([row[0] for row in rows[1:]], NAMES)
        self.assertTrue(all(len(row) == 4 for row in rows), rows)
        self.assertEqual(rows[3], ["parks", "PARKS AND BEACHES", "6", ""])
        # column -t splits the text form at its tabs only.
        aligned = subprocess.run(["column", "-t", "-s", "\t"], input=out, text=True,
                                 stdout=subprocess.PIPE, check=True).stdout.splitlines()
        self.assertEqual(aligned[3].split(), ["parks", "PARKS", "AND", "BEACHES", "6"])
        self.assertEqual(aligned[3].index("6"), aligned[0].index("RECORDS"))

        code, out, _ = self.kestrova_run("list", "--format", "csv")
        self.assertEqual(code, 0)
        rows = list(csv.reader(io.StringIO(out, newline="")))
        self.assertTrue(out.endswith("\r\n"))
        self.assertEqual(rows[0], ["name", "title", "records", "aliases"])
        self.assertEqual(rows[14], ["airlines", "AIRPORTS", "21", "airports transportation"])

        code, out, _ = self.kestrova_run("--format", "json", "list")
        self.assertEqual(code, 0)
        listed = json.loads(out)
        self.assertEqual([entry["name"] for entry in listed], NAMES)
        self.assertEqual(listed[12], {"name": "off-broadway", "title": "OFF-BROADWAY THEATERS",
                                      "records": 29, "aliases": ["theaters"]})

        code, out, _ = self.kestrova_run("--list-formats", data=False)
        self.assertEqual((code, out), (0, "text\ncsv\njson\n"))

    def test_a_data_directory_that_cannot_be_used_stops_every_command(self):
        missing = os.path.join(self.work, "missing")
        a_file = os.path.join(self.data, "BUS.DAT")
        for args in (["list"], ["show", "bus"], ["search", "bus"], ["check"], []):
            for directory, reason in ((missing, "No such file or directory"),
                                      (a_file, "Not a directory")):
                with self.subTest(args=args, directory=directory):
                    code, out, err = self.kestrova_run(*args, "--data", directory, data=False)
                    self.assertEqual((code, out), (2, ""), err)
                    self.assertEqual(err, 'kestrova: cannot use the data directory "%s": %s\n'
                                     % (directory, reason))

    def test_a_failed_write_is_reported_and_a_closed_pipe_is_not(self):
        velcheck = [self.velcheck]
        kestrova = [self.kestrova]
        runs = [
            (kestrova, ["list"]), (kestrova, ["show", "bus"]),
            (kestrova, ["search", "bus", "--in", "bus"]), (kestrova, ["check", self.data]),
            (kestrova, ["--help"]), (kestrova, ["show", "-h"]), (kestrova, ["--version"]),
            (kestrova, ["--list-formats"]),
            (velcheck, [self.data]), (velcheck, ["--help"]), (velcheck, ["-V"]),
        ]
        for program, args in runs:
            name = os.path.basename(program[0])
            with self.subTest(program=name, args=args), open("/dev/full", "w") as full:
                result = subprocess.run(program + args + (["--data", self.data]
                                                          if program is kestrova else []),
                                        cwd=self.elsewhere, stdin=subprocess.DEVNULL,
                                        stdout=full, stderr=subprocess.PIPE, text=True,
                                        timeout=kt.TIMEOUT)
                self.assertEqual((result.returncode, result.stderr),
                                 (2, "%s: write error: No space left on device\n" % name))

        # A reader that has gone: the default SIGPIPE ends the program, an ignored one ends it
        # with the status of a failed write; neither says a word.
        for ignored, status in ((False, -signal.SIGPIPE), (True, 2)):
            with self.subTest(sigpipe_ignored=ignored):
                reader, writer = os.pipe()
                os.close(reader)
                preexec = (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignored \
                    else None
                try:
                    result = subprocess.run([self.kestrova, "show", "bus", "--data", self.data],
                                            stdout=writer, stderr=subprocess.PIPE,
                                            preexec_fn=preexec, timeout=kt.TIMEOUT)
                finally:
                    os.close(writer)
                self.assertEqual((result.returncode, result.stderr), (status, b""))

    def test_text_is_aligned_and_fits_80_columns(self):
        code, out, _ = self.kestrova_run("show", "parks", "stores", "neighborhoods", "bus")
        self.assertEqual(code, 0)
        lines = out.split("\n")
        self.assertTrue(all(len(line) <= 80 for line in lines), out)
        # The listing's own columns: address at 28, phone at 56; a name too long for its
        # column puts the address on the next line, at its column.
        self.assertIn("Park" + " " * 23 + "Address" + " " * 21 + "Phone", lines)
        self.assertIn("Caf\u00e9 Park" + " " * 18 + "12 Main St, Queens" + " " * 10 +
                      "(718) 555-0101", lines)
        i = lines.index("A Park With A Very Long Name Here")
        self.assertEqual(lines[i + 1], " " * 27 + "2 Long Way" + " " * 18 + "(212) 555-0103")
        # Notes indented by two; the note of 80 characters goes on onto a second line.
        self.assertIn('  The "Great Lawn" in summer', lines)
        i = lines.index("  " + LONG_NOTE.rsplit(" ", 1)[0])
        self.assertEqual(lines[i + 1], "  " + LONG_NOTE.rsplit(" ", 1)[1])
        # No phone column where the listing has none; the name and phone of a bus line.
        self.assertIn("Hood 1" + " " * 18 + "Between 1 and 2 Streets", lines)
        self.assertIn("Bus line 1" + " " * 45 + "(800) 555-0301", lines)
        # Headings in the order named.
        headings = [line for line in lines if line.endswith(")") and "(" in line and
                    line.split(" (")[0].isupper()]
        self.assertEqual(headings, ["PARKS AND BEACHES (parks)", "NOTABLE STORES (stores)",
                                    "NEIGHBORHOODS (neighborhoods)", "BUS SERVICE (bus)"])

    def test_csv_reads_back(self):
        code, out, _ = self.kestrova_run("show", "parks", "bus", "--format", "csv")
        self.assertEqual(code, 0)
        self.assertIn("\r\n", out)
        rows = list(csv.reader(io.StringIO(out, newline="")))
        self.assertEqual(rows[0], ["listing", "name", "address", "phone", "note"])
        self.assertEqual(len(rows), 1 + len(PARKS) + len(BUSES))
        self.assertEqual(rows[1], ["parks", "Caf\u00e9 Park", "12 Main St, Queens",
                                   "(718) 555-0101", 'The "Great Lawn" in summer'])
        self.assertEqual(rows[4][3], "")
        self.assertEqual(rows[5][4], "Stra\u00dfe garden")
        self.assertEqual(rows[7], ["bus", "Bus line 1", "", "(800) 555-0301", ""])

    def test_json_reads_back_without_absent_fields(self):
        code, out, _ = self.kestrova_run("show", "parks", "neighborhoods", "bus",
                                         "--format", "json")
        self.assertEqual(code, 0)
        records = json.loads(out)
        self.assertEqual(len(records), len(PARKS) + len(HOODS) + len(BUSES))
        self.assertEqual(records[0], {"listing": "parks", "name": "Caf\u00e9 Park",
                                      "address": "12 Main St, Queens",
                                      "phone": "(718) 555-0101",
                                      "note": 'The "Great Lawn" in summer'})
        self.assertEqual(list(records[0]), ["listing", "name", "address", "phone", "note"])
        self.assertEqual(records[6], {"listing": "neighborhoods", "name": "Hood 1",
                                      "address": "Between 1 and 2 Streets", "note": "Note 1"})
        self.assertEqual(records[-1], {"listing": "bus", "name": "Bus line 5",
                                       "phone": "(800) 555-0305"})

        code, out, _ = self.kestrova_run("search", "nothing-like-this", "--in", "parks",
                                         "--format", "json")
        self.assertEqual((code, json.loads(out)), (1, []))

    def test_help_and_version(self):
        version = project_version()
        code, out, _ = self.kestrova_run("--help", data=False)
        self.assertEqual(code, 0)
        for text in ("list", "show NAME", "search WORD", "check [DIR]", "--format", "--in",
                     "--data DIR", "-h, --help", "-V, --version", "--list-formats"):
            self.assertIn(text, out)
        self.assertTrue(all(len(line) <= 80 for line in out.split("\n")
                            if not line.startswith("The guide's folder: ")), out)
        self.assertIn("The guide's folder: %s\n" % os.path.realpath(kt.guide_dir()), out)
        for flag in ("--version", "-V"):
            self.assertEqual(self.kestrova_run(flag, data=False),
                             (0, "kestrova %s\n" % version, ""))
            self.assertEqual(self.run_program(self.velcheck, flag, data=False),
                             (0, "velcheck %s\n" % version, ""))
        code, out, _ = self.run_program(self.velcheck, "--help", data=False)
        self.assertEqual(code, 0)
        self.assertIn("Usage: velcheck [OPTION]... [DIR]", out)
        code, _, err = self.run_program(self.velcheck, "one", "two", data=False)
        self.assertEqual(code, 2, err)
        self.assertIn('unexpected argument "two"', err)
        # One program file: velcheck is a relative link to kestrova.
        self.assertEqual(os.readlink(os.path.join(kt.build_dir(), "bin", "velcheck")), "kestrova")

    def test_manual_page_lists_the_commands_and_options_of_the_tables(self):
        # The launcher's own tables, as its completion reads them.
        code, out, _ = self.kestrova_run("--completion-table", data=False)
        self.assertEqual(code, 0)
        commands, options, formats = set(), set(), []
        for line in out.splitlines():
            kind, key, words = line.split("\t")
            if kind == "command" and key != "-":
                commands.add(key)
            elif kind == "options":
                options.update(words.split())
            elif key == "--format":
                formats = words.split()[1:]
        with open(os.path.join(kt.source_dir(), "doc", "kestrova.1.in")) as f:
            page = f.read().replace("\\-", "-")
        sections = dict(re.findall(r"^\.SH (\S+)\n(.*?)(?=^\.SH |\Z)", page, re.M | re.S))
        entries = re.findall(r"^\.TP\n(.*)$", sections["COMMANDS"], re.M)
        self.assertEqual({m.group(1) for m in (re.search(r"kestrova (\w+)", e) for e in entries)
                          if m}, commands)
        entries = re.findall(r"^\.TP\n(.*)$", sections["OPTIONS"], re.M)
        self.assertEqual({name for e in entries for name in re.findall(r"--[a-z-]+", e)}, options)
        self.assertIn(" " + formats[0] + '" | ' + " | ".join(formats[1:]) + "\n", page)

    def test_check_is_the_checker(self):
        checked = self.run_program(self.velcheck, self.data, data=False)
        self.assertEqual(checked[0], 1)
        self.assertIn("would fail", checked[1])
        self.assertTrue(checked[1].startswith("Data files in %s\n\n" % self.data), checked[1])
        self.assertEqual(self.kestrova_run("check", self.data, data=False), checked)
        self.assertEqual(self.kestrova_run("check"), checked)
        # Without a folder, both check the folder every other command reads, the guide's,
        # from any directory (the fixture's too), and say so.
        guide = os.path.realpath(kt.guide_dir())
        for cwd in (self.elsewhere, self.data):
            with self.subTest(cwd=cwd):
                default = self.run_program(self.velcheck, data=False, cwd=cwd)
                self.assertEqual(default[0], 0, default)
                self.assertTrue(default[1].startswith("Data files in %s (the guide's folder)\n\n"
                                                      % guide), default[1])
                self.assertEqual(self.kestrova_run("check", data=False, cwd=cwd), default)

    def test_default_data_is_the_guides_own(self):
        # The launcher of the build reads the build's guide folder, from any directory.
        code, out, err = self.kestrova_run("show", "hotels", "--format", "json", data=False)
        self.assertEqual(code, 0, err)
        self.assertEqual(len(json.loads(out)), 47)
        code, out, _ = self.kestrova_run("search", "w 44th", data=False)
        self.assertEqual(code, 0)
        self.assertIn("246 W 44th St", out)
        # --data before the command works as well as after it.
        code, out, _ = self.run_program(self.kestrova, "--data", self.data, "show", "bus",
                                        data=False)
        self.assertEqual(code, 0)
        self.assertIn("Bus line 5", out)


class GuideOnADataFolderTest(kt.SessionTest):

    def data_folder(self):
        """A copy of the shipped data files whose first museum and first zoo are the folder's
        own, and, beside them, programs of the folder's own that must never run: they would
        leave a mark. Returns (folder, mark)."""
        data = self.make_dir()
        guide = kt.guide_dir()
        for name in os.listdir(guide):
            if name.endswith(".DAT"):
                shutil.copy2(os.path.join(guide, name), data)
        for name, first in (("MUSEUM.DAT", b"Data Folder Museum"), ("ZOO.DAT", b"Data Folder Zoo")):
            path = os.path.join(data, name)
            with open(path, "rb") as f:
                rest = f.read().split(b"\r\n", 1)[1]
            with open(path, "wb") as f:
                f.write(first + b"\r\n" + rest)
        mark = os.path.join(self.make_dir(), "ran")
        for name in ("VELB", "vela.exe"):
            with open(os.path.join(data, name), "w") as f:
                f.write("#!/bin/sh\ntouch %s\n" % mark)
            os.chmod(os.path.join(data, name), 0o755)
        return data, mark

    def start_on(self, data):
        """The launcher on the folder, with a temporary folder of its own to watch."""
        tmp = self.make_dir()
        kestrova = kt.program(os.path.join(kt.build_dir(), "bin", "kestrova"))
        session = self.start([kestrova, "--data", data], cwd=self.make_dir(), env={"TMPDIR": tmp})
        wait_main_menu(session)
        return session, tmp

    def test_museums_and_the_guide_run_on_a_folder_that_stays_as_it_was(self):
        data, mark = self.data_folder()

        def state():
            return {name: (os.lstat(os.path.join(data, name)).st_mtime_ns,
                           os.lstat(os.path.join(data, name)).st_size)
                    for name in sorted(os.listdir(data))}
        before = state()

        session, tmp = self.start_on(data)
        guide = kt.guide_dir()
        # The guide runs in its own folder, reads the data folder's files, and makes nothing.
        self.assertEqual(os.path.realpath(os.readlink("/proc/%d/cwd" % session.pid)),
                         os.path.realpath(guide))
        self.assertEqual(os.listdir(tmp), [])

        answer(session, "3")
        for page, count in enumerate(MUSEUM_PAGES, 1):
            first = 1 + 4 * (page - 1)
            session.wait_for(lambda s: s.text(2, 10, len(MUSEUM_BANNER)) == MUSEUM_BANNER and
                             s.text(6).strip() != "" and
                             s.contains("Press any key to continue . . ."),
                             "museum page %d (records from %d)" % (page, first))
            self.assertEqual(os.path.realpath(session.executable()),
                             os.path.realpath(os.path.join(guide, "velb")))
            screen = session.screen()
            if page == 1:
                self.assertTrue(screen.contains("Data Folder Museum"), screen.dump())
            session.type("x")
            session.wait_for(lambda s, before=screen: not s.same_picture(before),
                             "the page after page %d" % page, settle=False)
        wait_main_menu(session)
        # Back in vela, the data folder is still the one read.
        answer(session, "13")
        session.wait_for_text("Data Folder Zoo")
        for _ in range(2):
            screen = session.screen()
            session.type("x")
            session.wait_for(lambda s, before=screen: not s.same_picture(before),
                             "the page after a zoo page", settle=False)
        wait_main_menu(session)
        leave_through_exit_menu(self, session)

        self.assertEqual(os.listdir(tmp), [])
        self.assertEqual(state(), before)
        self.assertFalse(os.path.exists(mark))

    def test_a_fatal_data_error_names_the_file_once_the_terminal_is_given_back(self):
        data, _ = self.data_folder()
        path = os.path.join(data, "HOTELFON.DAT")
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
        with open(path, "wb") as f:
            f.write(b"\r\n".join(lines[:45]) + b"\r\n")
        session, _ = self.start_on(data)
        note = ("vela: hotels: Input past end of file: HOTELFON.DAT, record 46; velcheck lists "
                "every problem of the data files")
        answer(session, "5")
        session.wait_for_text("Hit any key to return to system")
        screen = session.screen()
        self.assertTrue(screen.contains("Input past end of file in module VELA     at address "),
                        screen.dump())
        self.assertFalse(screen.contains("vela: hotels:"), screen.dump())
        session.type("x")
        self.assertEqual(session.wait_exit(), 62)
        # The line is longer than a row: it goes on on the next.
        session.wait_for(lambda s: note in "".join(s.texts()), repr(note))

    def test_nothing_is_left_when_the_guide_is_killed(self):
        data, _ = self.data_folder()
        session, tmp = self.start_on(data)
        # The guide is the launcher's only process: nothing else of it runs beside it.
        def program_of(pid):
            try:
                return os.path.basename(os.readlink("/proc/%d/exe" % pid))
            except OSError:
                return None
        self.assertEqual([p for p in session.processes() if p != session.pid and
                          program_of(p) in ("kestrova", "vela", "velb")], [])
        session.kill(signal.SIGKILL)
        session.wait_exit()
        self.assertEqual(os.listdir(tmp), [])


if __name__ == "__main__":
    kt.main()
