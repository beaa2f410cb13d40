"""The launcher's commands and the checker's command line: one table of command lines over a
small fixture data folder, each with the exit status it must end with and what it must print,
plus the formats read back (CSV with the csv module, JSON with the json module)."""

import csv
import io
import json
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402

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


def columns(rows, *names):
    """{file name: data file bytes} for the columns of the rows."""
    return {name: kt.data_file([row[i] for row in rows]) for i, name in enumerate(names)}


def fixture_files():
    files = {}
    files.update(columns(PARKS, "PARK.DAT", "PARKADD.DAT", "PARKFONE.DAT", "PARKNOTE.DAT"))
    files.update(columns(STORES, "STORE.DAT", "STOREADD.DAT", "STOREFON.DAT"))
    files.update(columns(HOODS, "HOOD.DAT", "HOODADD.DAT", "HOODNOTE.DAT"))
    files.update(columns(BUSES, "BUS.DAT", "BUSFONE.DAT"))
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

    def run_program(self, program, *args, data=True):
        """Runs a program from an unrelated directory, with --data naming the fixture unless
        data is False. Returns (status, stdout, stderr) as text."""
        argv = [program] + list(args) + (["--data", self.data] if data else [])
        result = kt.run_command(argv, cwd=self.elsewhere)
        return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")

    def kestrova_run(self, *args, **kw):
        return self.run_program(self.kestrova, *args, **kw)

    def test_table_of_commands(self):
        # (arguments, exit status, texts on standard output, texts on standard error)
        table = [
            (["list"], 0, ["hotels         HOTELS                  47",
                           "off-broadway   OFF-BROADWAY THEATERS   29"], []),
            (["show", "parks"], 0, ["PARKS AND BEACHES (parks)", "Caf\u00e9 Park"], []),
            (["show", "par"], 0, ["PARKS AND BEACHES (parks)"], []),
            (["show", "PARKS"], 0, ["PARKS AND BEACHES (parks)"], []),
            (["show", "off"], 53, [], ["off-broadway: File not found: OFFBWAY.DAT"]),
            (["show", "xyz"], 2, [], ['no listing is named "xyz"', ", ".join(NAMES)]),
            (["show", "b"], 2, [], ['"b" names more than one listing: broadway, bus',
                                    ", ".join(NAMES)]),
            (["show"], 2, [], ["--help"]),
            (["show", "parks", "--format", "xml"], 2, [], ["xml"]),
            (["show", "hotels"], 53, [], ["kestrova: hotels: File not found: HOTEL.DAT"]),
            (["show", "zoos"], 62, [], ["zoos: Input past end of file: ZOO.DAT"]),
            (["show", "broadway"], 62, [], ["broadway: Input past end of file: BWAYADD.DAT"]),
            (["show", "stores", "hotels"], 53, [], ["File not found: HOTEL.DAT"]),
            (["search", "main", "st", "--in", "parks"], 0, ["Caf\u00e9 Park", "Quiet Garden"],
             []),
            (["search", "STRA\u00dfE", "--in", "par"], 0, ["Zeta Garden"], []),
            (["search", "nothing-like-this", "--in", "parks"], 1, [], []),
            (["search"], 2, [], ["--help"]),
            (["search", "   "], 2, [], []),
            (["search", "x", "--in", "nowhere"], 2, [], ['no listing is named "nowhere"']),
            (["search", "hood"], 53, ["NEIGHBORHOODS (neighborhoods)", "Hood 6"],
             ["restaurants not searched: File not found: FOOD.DAT",
              "zoos not searched: Input past end of file: ZOO.DAT"]),
            (["frobnicate"], 2, [], ["frobnicate"]),
        ]
        for args, status, out_texts, err_texts in table:
            with self.subTest(args=args):
                code, out, err = self.kestrova_run(*args)
                self.assertEqual(code, status, out + err)
                for text in out_texts:
                    self.assertIn(text, out)
                for text in err_texts:
                    self.assertIn(text, err)
                self.assertNotIn("\x1b", out)
                # Only a search that could not read some listings prints what it found.
                if status != 0 and not (args[0] == "search" and status > 2):
                    self.assertEqual(out, "")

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
                     "--data DIR", "--help", "--version"):
            self.assertIn(text, out)
        self.assertTrue(all(len(line) <= 80 for line in out.split("\n")
                            if not line.startswith("The guide's folder: ")), out)
        self.assertIn("The guide's folder: %s\n" % os.path.realpath(kt.guide_dir()), out)
        self.assertEqual(self.kestrova_run("--version", data=False), (0, "kestrova %s\n" % version,
                                                                      ""))
        self.assertEqual(self.run_program(self.velcheck, "--version", data=False),
                         (0, "velcheck %s\n" % version, ""))
        code, out, _ = self.run_program(self.velcheck, "--help", data=False)
        self.assertEqual(code, 0)
        self.assertIn("Usage: velcheck [DIR]", out)
        code, _, err = self.run_program(self.velcheck, "one", "two", data=False)
        self.assertEqual(code, 2, err)

    def test_check_is_the_checker(self):
        checked = self.run_program(self.velcheck, self.data, data=False)
        self.assertEqual(checked[0], 1)
        self.assertIn("would fail", checked[1])
        self.assertEqual(self.kestrova_run("check", self.data, data=False), checked)
        self.assertEqual(self.kestrova_run("check"), checked)

    def test_default_data_is_the_guides_own(self):
        # The launcher of the build reads the build's guide folder, from any directory.
        code, out, err = self.kestrova_run("show", "hotels", "--format", "json", data=False)
        self.assertEqual(code, 0, err)
        self.assertEqual(len(json.loads(out)), 47)
        code, out, _ = self.kestrova_run("search", "w", "44th", data=False)
        self.assertEqual(code, 0)
        self.assertIn("246 W 44th St", out)
        # --data before the command works as well as after it.
        code, out, _ = self.run_program(self.kestrova, "--data", self.data, "show", "bus",
                                        data=False)
        self.assertEqual(code, 0)
        self.assertIn("Bus line 5", out)


if __name__ == "__main__":
    kt.main()
