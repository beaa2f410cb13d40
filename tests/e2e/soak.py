#!/usr/bin/env python3
"""The soak: one long session of the real programs in a private tmux server at 80x25. The
guide takes every listing in turn, main-menu pass after main-menu pass, and goes to the
museums and back again and again; throughout it must stay one process, keep the same open file
descriptors, and not grow in resident memory.

    python3 tests/e2e/soak.py                  # 200 round trips, 2000 passes
    python3 tests/e2e/soak.py --short          # 20 round trips, 100 passes (CI)
    python3 tests/e2e/soak.py --round-trips 50 --passes 400

The programs are taken from KESTROVA_GUIDE_DIR (else build/guide). Every museum round trip is
one of the main-menu passes. The first half of the other passes is spread between the round
trips; the second half runs in one run of vela, where a leak of vela's own would show. The key
wait is the programs' own (COMSPEC unset), and the keys of a whole pass are typed ahead in one
go: the answer, a key for every page, then a marker typed at the next prompt, which tells that
the pass is over (the next pass erases it with Ctrl+U first). Every other round of the
listings, and every other round trip, types the page keys one at a time instead, so that most
pages are drawn on the terminal as well. Exit status 0 when every check held; the figures are
printed either way.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrova_tmux as kt  # noqa: E402

PROMPT = "  Make Selection   "
PROMPT_ROW, PROMPT_COLUMN = 21, 32 + len(PROMPT)
PAGE_WAIT = "Press any key to continue . . ."
ERASE_LINE = "\x15"  # Ctrl+U
PAGE_KEY = "x"
MUSEUM_PAGES = 13
# Resident memory at the main menu may differ by this much between two like moments.
RESIDENT_TOLERANCE_KB = 256


class Pass:
    """One main-menu pass: the keys that open it, a text its first screen shows, the keys that
    finish its menus, and the pages whose key waits follow."""

    def __init__(self, name, opening, shown, closing, pages):
        self.name, self.opening, self.shown = name, opening, shown
        self.closing, self.pages = closing, pages

    def keys(self):
        return self.opening + self.closing + PAGE_KEY * self.pages


PASSES = (
    Pass("restaurants", "2\r", " RESTAURANTS ", "", 4),
    Pass("parks and beaches", "4\r", " PARKS AND BEACHES ", "", 2),
    Pass("hotels", "5\r", " HOTELS ", "", 7),
    Pass("nightclubs", "6\r", " NIGHTCLUBS ", "", 4),
    Pass("sightseeing", "7\r", " SIGHTSEEING ", "", 4),
    Pass("notable stores", "8\r", " NOTABLE STORES ", "", 1),
    Pass("neighborhoods", "9\r", " NEIGHBORHOODS ", "", 1),
    Pass("sports arenas", "11\r", " SPORTS ARENAS ", "", 1),
    Pass("landmarks", "12\r", " LANDMARKS ", "", 10),
    Pass("zoos and aquariums", "13\r", " ZOOS AND AQUARIUMS ", "", 2),
    Pass("Broadway", "1\r1\r", " BROADWAY THEATERS ", "", 5),
    Pass("Off-Broadway", "1\r2\r", " OFF-BROADWAY THEATERS ", "", 4),
    # The introduction page, then three airline pages.
    Pass("airports", "10\r1\r", "There are three major airports", "", 4),
    Pass("commuter rail", "10\r2\r", " RAIL SERVICE ", "", 1),
    Pass("bus services", "10\r3\r", " BUS SERVICE ", "", 1),
    Pass("the theatre menu, left with 0", "1\r", "THEATER MENU", "0\r", 0),
    Pass("the exit menu, declined", "14\r", "EXIT MENU", "2\r", 0),
    Pass("Redo from start, then no item", "abc\r", "Redo from start", "15\r", 0),
)


class SoakFailure(Exception):
    pass


def marker(number):
    """A few letters, different for consecutive passes."""
    letters = ""
    number %= 26 * 26 * 26
    for _ in range(3):
        letters += chr(ord("a") + number % 26)
        number //= 26
    return letters


def plan(round_trips, passes):
    """The order of the soak, where phase 2 starts in it: a list of ("museums" or a Pass,
    whether its page keys go one at a time)."""
    if passes < round_trips:
        raise SystemExit("soak.py: the round trips are passes too: --passes must be at least "
                         "--round-trips")
    others = passes - round_trips
    between = others // 2 if round_trips else 0
    order, cycle = [], 0

    def other():
        nonlocal cycle
        order.append((PASSES[cycle % len(PASSES)], cycle // len(PASSES) % 2 == 1))
        cycle += 1

    for trip in range(round_trips):
        order.append(("museums", trip % 2 == 1))
        # The passes between the trips, spread evenly.
        for _ in range((trip + 1) * between // round_trips - trip * between // round_trips):
            other()
    second_phase = len(order)
    for _ in range(others - between):
        other()
    return order, second_phase


class Soak:

    def __init__(self, session):
        self.session = session
        self.pid = session.pid
        self.verified = set()
        self.fds = None
        self.count = 0

    # -- reading the screen -----------------------------------------------------------------

    def fail(self, what, screen=None):
        screen = screen or self.session.screen()
        raise SoakFailure("after %d passes: %s\n%s" % (self.count, what, screen.dump()))

    def wait(self, predicate, what):
        try:
            return self.session.wait_for(predicate, what, settle=False)
        except AssertionError as e:
            raise SoakFailure("after %d passes: %s" % (self.count, e)) from None

    def at_prompt(self, typed):
        """Waits for the main menu with `typed` at its prompt and the cursor behind it."""
        line = PROMPT + typed

        def ready(s):
            return (s.cursor == (PROMPT_ROW, PROMPT_COLUMN + len(typed)) and
                    s.text(PROMPT_ROW, 32, 49) == line.ljust(49) and s.contains("MAIN MENU"))
        return self.wait(ready, "the main menu with %r typed" % typed)

    # -- the process ------------------------------------------------------------------------

    def program(self):
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            exe = os.path.basename(os.readlink("/proc/%d/exe" % self.pid))
        except OSError:
            state, exe = "gone", ""
        if state in ("Z", "X", "gone") or self.session.pid != self.pid:
            self.fail("the process %d has ended (state %s)" % (self.pid, state))
        # Nothing nests: the programs replace each other and leave no child behind.
        with open("/proc/%d/task/%d/children" % (self.pid, self.pid)) as f:
            children = f.read().split()
        if children:
            self.fail("the process has children: %s" % " ".join(children))
        return exe

    def open_fds(self):
        # A pipe is made anew by each program; only its kind counts.
        return {fd: ("pipe" if target.startswith("pipe:") else target)
                for fd, target in self.session.open_fds().items()}

    def check(self, program, descriptors=True):
        """One process, running `program`; at the main menu, with the same descriptors open as
        at the first check (a listing has its data files open besides)."""
        exe = self.program()
        if exe != program:
            self.fail("the process runs %r, not %r" % (exe, program))
        if not descriptors:
            return
        fds = self.open_fds()
        if self.fds is None:
            self.fds = fds
        elif fds != self.fds:
            self.fail("the open file descriptors changed: %r, at first %r" % (fds, self.fds))

    # -- the passes -------------------------------------------------------------------------

    def type_pages(self, pages, one_at_a_time):
        if one_at_a_time:
            for _ in range(pages):
                self.session.type(PAGE_KEY)
        else:
            self.session.type(PAGE_KEY * pages)

    def run_pass(self, entry, one_at_a_time=False):
        typed = marker(self.count + 1)
        if one_at_a_time:
            self.session.type(ERASE_LINE + entry.opening + entry.closing)
            self.type_pages(entry.pages, True)
            self.session.type(typed)
        elif entry.name not in self.verified:
            # The first time, see that the keys open what they should, then finish it.
            self.session.type(ERASE_LINE + entry.opening)
            self.wait(lambda s: s.contains(entry.shown), "%s (%r)" % (entry.name, entry.shown))
            self.session.type(entry.closing + PAGE_KEY * entry.pages + typed)
            self.verified.add(entry.name)
        else:
            self.session.type(ERASE_LINE + entry.keys() + typed)
        self.count += 1
        self.at_prompt(typed)

    def museums(self, one_at_a_time=False):
        """Item 3: velb replaces vela, shows its thirteen pages and starts vela again."""
        self.session.type(ERASE_LINE + "3\r")
        self.wait(lambda s: " MUSEUMS " in s.text(2) and s.contains(PAGE_WAIT),
                  "velb's first page")
        self.check("velb", descriptors=False)
        # velb reads these keys itself: none may be left over for vela, which starts afresh.
        self.type_pages(MUSEUM_PAGES, one_at_a_time)
        self.count += 1
        self.at_prompt("")
        self.check("vela")

    def quit(self):
        self.session.type(ERASE_LINE + "14\r1\r")
        status = self.session.wait_exit()
        if status != 0:
            self.fail("the exit menu ended the guide with status %d" % status)
        if self.session.stty_after() != self.session.stty_before():
            self.fail("the terminal settings differ after the guide")


def run(round_trips, passes, out=sys.stdout):
    vela = kt.program(os.path.join(kt.guide_dir(), "vela"))
    order, second_phase = plan(round_trips, passes)
    figures = {}
    started = time.monotonic()
    with kt.Session([vela], cwd=kt.guide_dir(), end_marker="#") as session:
        soak = Soak(session)
        soak.at_prompt("")
        soak.check("vela")
        print("soak: %d museum round trips and %d main-menu passes in all, one process "
              "(pid %d)" % (round_trips, passes, soak.pid), file=out, flush=True)
        trips = 0
        trip_resident = {}
        phase_started = time.monotonic()
        for index, (entry, one_at_a_time) in enumerate(order):
            if index == second_phase:
                figures["phase 1"] = time.monotonic() - phase_started
                phase_started = time.monotonic()
                phase2_start = soak.count
            if entry == "museums":
                soak.museums(one_at_a_time)
                trips += 1
                # Each run of vela starts alike: compare the second with the last.
                if trips in (min(2, round_trips), round_trips):
                    trip_resident[trips] = session.resident_kb()
            else:
                soak.run_pass(entry, one_at_a_time)
            if index >= second_phase:
                done = soak.count - phase2_start
                if done == min(20, (len(order) - second_phase) // 4):
                    figures["phase 2 early"] = (done, session.resident_kb())
            if soak.count % 100 == 0:
                soak.check("vela")
                print("  %5d passes, %3d round trips, %6.1f s, resident %d KiB" % (
                    soak.count, trips, time.monotonic() - started, session.resident_kb()),
                    file=out, flush=True)
        soak.check("vela")
        late = session.resident_kb()
        if second_phase < len(order):
            figures["phase 2"] = time.monotonic() - phase_started
        else:
            figures["phase 1"] = time.monotonic() - phase_started
        fds = soak.fds
        soak.quit()
    total = time.monotonic() - started

    others = passes - round_trips
    print("soak: done in %.1f s" % total, file=out)
    print("  phase 1: %d round trips and %d passes between them: %.1f s" % (
        round_trips, second_phase - round_trips, figures.get("phase 1", 0.0)), file=out)
    if "phase 2" in figures:
        print("  phase 2: %d passes in one run of vela: %.1f s (%.0f ms a pass)" % (
            others - (second_phase - round_trips), figures["phase 2"],
            1000 * figures["phase 2"] / max(1, len(order) - second_phase)), file=out)
    print("  open file descriptors at every check: %s" % ", ".join(
        "%d %s" % kv for kv in sorted(fds.items())), file=out)
    problems = []
    if len(trip_resident) == 2:
        first, last = sorted(trip_resident)
        print("  resident at vela's main menu after round trip %d: %d KiB, after round trip "
              "%d: %d KiB" % (first, trip_resident[first], last, trip_resident[last]), file=out)
        if trip_resident[last] > trip_resident[first] + RESIDENT_TOLERANCE_KB:
            problems.append("resident memory grew over the round trips")
    if "phase 2 early" in figures:
        done, early = figures["phase 2 early"]
        print("  resident at the main menu in phase 2: %d KiB after %d passes, %d KiB at the "
              "end" % (early, done, late), file=out)
        if late > early + RESIDENT_TOLERANCE_KB:
            problems.append("resident memory grew in one run of vela")
    for problem in problems:
        print("soak: FAILED: %s (by more than %d KiB)" % (problem, RESIDENT_TOLERANCE_KB),
              file=out)
    return not problems


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--round-trips", type=int, default=200, help="museum round trips")
    parser.add_argument("--passes", type=int, default=2000,
                        help="main-menu passes in all, the round trips included")
    parser.add_argument("--short", action="store_true",
                        help="the short form: 20 round trips, 100 passes")
    args = parser.parse_args(argv)
    if args.short:
        args.round_trips, args.passes = 20, 100
    try:
        ok = run(args.round_trips, args.passes)
    except SoakFailure as e:
        print("soak: FAILED %s" % e, file=sys.stdout)
        return 1
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
