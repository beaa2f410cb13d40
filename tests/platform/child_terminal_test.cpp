// The key wait's child on a pseudo-terminal: the emulator's picture in the program's cells, what
// a child writes that must not crash it, a real child run with keys passed to it, the ways its
// wait ends and what it leaves behind; and the size notice's wording at every window size.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_emulator.hpp"
#include "platform/posix_child_terminal.hpp"
#include "platform/posix_signals.hpp"
#include "terminal/child_output_filter.hpp"
#include "terminal/size_notice.hpp"

extern char** environ;

namespace kestrova {
namespace {

std::string rowText(const CellGrid& grid, int row) {
    std::string text;
    for (int column = 1; column <= screenColumns; ++column)
        text += char(grid.at(row, column).character);
    return text;
}

// What the emulator shows after the child's writes, one read each, from `start`; `answers` gets
// what it would send back to the child.
CellGrid emulated(const CellGrid& start, const std::vector<std::string>& writes, bool utf8,
                  std::string* answers = nullptr) {
    ChildEmulator emulator(start, utf8);
    for (const std::string& bytes : writes) emulator.feed(bytes);
    if (answers != nullptr) *answers = emulator.takeAnswers();
    return emulator.picture();
}

// Where two pictures differ first, or nothing.
std::string difference(const CellGrid& a, const CellGrid& b) {
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell x = a.at(row, column), y = b.at(row, column);
            if (x == y) continue;
            return "row " + std::to_string(row) + " column " + std::to_string(column) + ": " +
                   std::to_string(x.character) + "/" + std::to_string(x.attribute) + " against " +
                   std::to_string(y.character) + "/" + std::to_string(y.attribute);
        }
    }
    if (a.cursor == b.cursor) return "";
    return "the cursor at " + std::to_string(a.cursor.row) + "," + std::to_string(a.cursor.column) +
           " against " + std::to_string(b.cursor.row) + "," + std::to_string(b.cursor.column);
}

CellGrid startPicture() {
    CellGrid grid{};
    for (Cell& cell : grid.cells) cell = Cell{' ', 0x1E};  // yellow on blue
    grid.at(2, 10) = Cell{0xC9, 0x1E};                     // a box corner
    grid.at(2, 11) = Cell{'A', 0x8C};                      // blinking light red
    grid.at(25, 80) = Cell{'Z', 0x70};
    grid.cursor = Position{5, 7};
    return grid;
}

// The child starts from the program's picture and cursor, and what it writes lands in cells:
// glyphs back in the code page, colours as PC attributes, the cursor where it left it.
TEST(ChildTerminal, TheEmulatorsPictureInTheProgramsCells) {
    const CellGrid start = startPicture();
    EXPECT_EQ(emulated(start, {}, true), start);

    struct Case {
        const char* what;
        std::vector<std::string> writes;
        Position cell;
        Cell expected;
        Position cursor;
    };
    const Case cases[] = {
        {"plain text at the cursor", {"hi"}, {5, 7}, {'h', 0x07}, {5, 9}},
        {"split writes", {"\x1b[3", ";4Hx"}, {3, 4}, {'x', 0x07}, {3, 5}},
        {"box drawing and a picture glyph",
         {"\xe2\x95\x97\xe2\x98\xba"},
         {5, 8},
         {0x01, 0x07},
         {5, 9}},
        {"no place in the code page", {"\xe2\x82\xac"}, {5, 7}, {'?', 0x07}, {5, 8}},
        {"ANSI red on cyan is PC red on cyan", {"\x1b[31;46mr"}, {5, 7}, {'r', 0x34}, {5, 8}},
        {"bold is bright", {"\x1b[1;34mb"}, {5, 7}, {'b', 0x09}, {5, 8}},
        {"bright and blinking", {"\x1b[93;5mk"}, {5, 7}, {'k', 0x8E}, {5, 8}},
        {"reverse video", {"\x1b[7mv"}, {5, 7}, {'v', 0x70}, {5, 8}},
        {"256 colours to the nearest", {"\x1b[38;5;196mn"}, {5, 7}, {'n', 0x04}, {5, 8}},
        {"the last column keeps the cursor there",
         {"\x1b[10;80Hq"},
         {10, 80},
         {'q', 0x07},
         {10, 80}},
        {"a line feed on row 25 scrolls", {"\x1b[25;1H\r\nw"}, {25, 1}, {'w', 0x07}, {25, 2}},
        // A repeat goes on after a code page glyph, ASCII or not, and after nothing else.
        {"a letter repeated", {"x\x1b[2b"}, {5, 9}, {'x', 0x07}, {5, 10}},
        {"a box corner repeated", {"\xe2\x95\x97\x1b[2b"}, {5, 9}, {0xBB, 0x07}, {5, 10}},
        {"no repeat after a lone byte", {"\xa0\x1b[2bk"}, {5, 8}, {'k', 0x07}, {5, 9}},
        {"no repeat after a cut character", {"\xe2\x95\x1b[2bk"}, {5, 8}, {'k', 0x07}, {5, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CellGrid shown = emulated(start, c.writes, true);
        EXPECT_EQ(shown.at(c.cell.row, c.cell.column), c.expected);
        EXPECT_EQ(shown.cursor, c.cursor);
    }
    // Untouched cells keep the program's own; a scroll moves them.
    const CellGrid written = emulated(start, {"x"}, true);
    EXPECT_EQ(written.at(2, 10), start.at(2, 10));
    EXPECT_EQ(written.at(2, 11), start.at(2, 11));
    const CellGrid scrolled = emulated(start, {"\x1b[25;1H\n"}, true);
    EXPECT_EQ(scrolled.at(1, 10), start.at(2, 10));

    // Without UTF-8 the child's bytes are Latin-1 characters.
    EXPECT_EQ(emulated(start, {"\xe9"}, false).at(5, 7), (Cell{0x82, 0x07}));

    // A child that asks where the cursor is gets an answer.
    std::string answers;
    emulated(start, {"\x1b[6n"}, true, &answers);
    EXPECT_EQ(answers, "\x1b[5;7R");
}

// What a child writes cannot crash the emulator, and the stream goes on right after it: each
// case ends with text whose cell shows where the emulator stands.
TEST(ChildTerminal, NothingTheChildWritesCrashesTheEmulator) {
    const CellGrid start = startPicture();  // the cursor at row 5, column 7
    const auto repeated = [](const std::string& part, int times) {
        std::string all;
        for (int i = 0; i < times; ++i) all += part;
        return all;
    };
    struct Case {
        const char* what;
        std::vector<std::string> writes;
        Position cell;
        Cell expected;
    };
    const Case cases[] = {
        {"17 empty parameters", {"\x1b[" + repeated(";", 16) + "mok"}, {5, 7}, {'o', 0x07}},
        {"1,000 parameters: the first 16 count",
         {"\x1b[" + repeated("1;", 999) + "31mok"},
         {5, 7},
         {'o', 0x0F}},
        {"a private mode with 41 parameters",
         {"\x1b[?1" + repeated(";1", 40) + "hok"},
         {5, 7},
         {'o', 0x07}},
        {"a cursor move with 42 parameters",
         {"\x1b[3;4" + repeated(";1", 40) + "Hok"},
         {3, 4},
         {'o', 0x07}},
        {"parameters cut between reads",
         {"\x1b[3;", "4" + repeated(";", 30), "Hok"},
         {3, 4},
         {'o', 0x07}},
        {"a status request", {"\x1bP$qz\x1b\\ok"}, {5, 7}, {'o', 0x07}},
        {"a status request that cuts off a sequence",
         {"\x1b[1;\x1bP$qm\x1b\\" + repeated(";", 20) + "ok"},
         {5, 7},
         {';', 0x07}},
        {"an application string is not shown", {"\x1b_hidden\x1b\\ok"}, {5, 7}, {'o', 0x07}},
        // The C1 controls written as characters, U+0080 to U+009F, are left out.
        {"U+0080 written as a character", {"\xc2\x80x"}, {5, 7}, {'x', 0x07}},
        {"U+0085 written as a character", {"\xc2\x85x"}, {5, 7}, {'x', 0x07}},
        {"U+009B written as a character", {"\xc2\x9bx"}, {5, 7}, {'x', 0x07}},
        {"U+009F written as a character", {"\xc2\x9fx"}, {5, 7}, {'x', 0x07}},
        {"U+009F cut between reads", {"ab\xc2", "\x9fx"}, {5, 9}, {'x', 0x07}},
        {"a wide character repeated into the last column",
         {"\x1b[5;78H\xe4\xb8\x80\x1b[9b\rok"},
         {5, 1},
         {'o', 0x07}},
        {"a mark of no width repeated", {"x\x1b[C\xcc\x81\x1b[9b\rok"}, {5, 1}, {'o', 0x07}},
        {"line drawing after other text", {"\x1b(0\xe2\x95\x97qk\x1b(B"}, {5, 9}, {0xBF, 0x07}},
        {"a long read with a character across the emulator's writes",
         {"\x1b[H" + repeated("x", 4092) + "\xe2\x95\x97"},
         {25, 13},
         {0xBB, 0x07}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answers;
        const CellGrid shown = emulated(start, c.writes, true, &answers);
        EXPECT_EQ(shown.at(c.cell.row, c.cell.column), c.expected);
        EXPECT_EQ(answers, "");
    }
}

// The picture does not depend on where the child's output was cut into reads: each stream cut
// once at every byte shows what it shows in one read. A mark of no width (a combining accent)
// leaves the character before it as it is, wherever it comes: the code page has no glyph for it.
TEST(ChildTerminal, ThePictureDoesNotDependOnTheCuts) {
    const CellGrid start = startPicture();  // the cursor at row 5, column 7
    struct Case {
        const char* what;
        std::string bytes;
        Position cell;
        Cell expected;
        Position cursor;
    };
    const std::string accent = "\xcc\x81";  // U+0301
    const Case cases[] = {
        {"an accent after the last column", "\x1b[1;80He" + accent, {1, 80}, {'e', 0x07}, {1, 80}},
        {"an accent after a colour change in the last column",
         "\x1b[1;80He\x1b[1m" + accent,
         {2, 1},
         start.at(2, 1),
         {1, 80}},
        {"an accent after a wide character at the row's end",
         "\x1b[3;79H\xe4\xb8\x80" + accent + "k",
         {4, 1},
         {'k', 0x07},
         {4, 2}},
        {"more accents than a cell holds",
         "\x1b[1;80He" + accent + accent + accent + accent + accent + accent + accent,
         {2, 1},
         start.at(2, 1),
         {1, 80}},
        {"an accent after a cursor move",
         "e\x1b[C" + accent + "k",
         {5, 8},
         start.at(5, 8),
         {5, 10}},
        {"a box corner and its accent after a colour and a move",
         "\x1b[31m\x1b[2;3H\xe2\x95\x97" + accent + "k",
         {2, 3},
         {0xBB, 0x04},
         {2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CellGrid whole = emulated(start, {c.bytes}, true);
        EXPECT_EQ(whole.at(c.cell.row, c.cell.column), c.expected);
        EXPECT_EQ(whole.cursor, c.cursor);
        for (std::size_t at = 1; at < c.bytes.size(); ++at) {
            SCOPED_TRACE(at);
            const CellGrid cut = emulated(start, {c.bytes.substr(0, at), c.bytes.substr(at)}, true);
            EXPECT_EQ(difference(cut, whole), "");
        }
    }
}

// The emulator's writes end where the filter's could: never after an ESC, nor inside a
// character (at most five continuation bytes are taken along; more are lone ones).
TEST(ChildTerminal, TheEmulatorsWritesEndWhereTheFiltersCould) {
    struct Case {
        const char* what;
        std::string passed;
        std::size_t cut;
    };
    const Case cases[] = {
        {"short enough", "abc", 3},
        {"plain text", "abcdef", 4},
        {"an escape last", "abc\x1b[m", 5},
        {"a character across", "abc\xe2\x95\x97x", 6},
        {"more continuation bytes than a character has", "abc\xfc" + std::string(7, '\x80'), 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChildOutputFilter::safeCut(c.passed, 4), c.cut) << c.what;
    }
}

// A terminal owner over pipes: keys come from a pipe the test writes, nothing wakes.
struct PipeOwner : ChildTerminalOwner {
    PipeOwner() {
        EXPECT_EQ(pipe2(keys, O_CLOEXEC), 0);
        tcgetattr(STDIN_FILENO, &settings);  // any settings; the child's terminal gets them
        settings.c_lflag |= ICANON | ECHO;
    }
    ~PipeOwner() override {
        close(keys[0]);
        endKeys();
    }
    void endKeys() {
        if (keys[1] >= 0) close(keys[1]);
        keys[1] = -1;
    }
    bool lendsPseudoTerminal() const override { return true; }
    const termios& settingsAtStart() const override { return settings; }
    bool writesUtf8() const override { return true; }
    int keyInput() const override { return keys[0]; }
    int wakeInput() const override { return -1; }
    void takeWake() override {}
    void suspend() override {}
    void resume() override {}
    std::optional<Position> cursorPosition() override { return std::nullopt; }
    // What was presented is sent: a file the child can look for.
    void sendFrames() override {
        ++sends;
        if (!sentMarker.empty()) std::ofstream(sentMarker).put('x');
    }

    int keys[2] = {-1, -1};
    termios settings{};
    int sends = 0;
    std::string sentMarker;
};

struct RecordingScreen : ChildScreen {
    const CellGrid& picture() const override { return grid; }
    void show(const CellGrid& picture) override {
        grid = picture;
        ++frames;
    }
    CellGrid grid{};
    int frames = 0;
};

ChildOutcome runShell(PipeOwner& owner, RecordingScreen& screen, const std::string& script) {
    std::string program = "/bin/sh", dashC = "-c", body = script;
    char* argv[] = {program.data(), dashC.data(), body.data(), nullptr};
    return runOnPseudoTerminal(owner, program, argv, environ, screen);
}

// The child sees an 80x25 terminal of its own with the settings given, reads the keys passed to
// it, and what it writes (the echo included) ends up in the picture.
TEST(ChildTerminal, AChildRunsOnItsOwnTerminalAndDrawsIntoThePicture) {
    PipeOwner owner;
    RecordingScreen screen;
    screen.grid.cursor = Position{3, 1};
    screen.grid.at(1, 1) = Cell{'K', 0x0E};
    ASSERT_EQ(write(owner.keys[1], "y\n", 2), 2);
    const ChildOutcome outcome =
        runShell(owner, screen,
                 "test -t 0 && test -t 1 || exit 3; printf 'size %s' \"$(stty size)\"; read a; "
                 "printf '\\033[10;5Hgot %s' \"$a\"; exit 7");
    EXPECT_EQ(outcome, ChildOutcome::Ran);  // its status is not looked at
    EXPECT_GT(screen.frames, 0);
    // The terminal echoes the y when it arrives, wherever the cursor is then.
    bool sized = false;
    for (int row = 3; row <= 5; ++row)
        sized = sized || rowText(screen.grid, row).find("size 25 80") != std::string::npos;
    EXPECT_TRUE(sized);
    EXPECT_EQ(rowText(screen.grid, 10).substr(4, 5), "got y");
    EXPECT_EQ(screen.grid.at(1, 1), (Cell{'K', 0x0E}));
    EXPECT_EQ(screen.grid.cursor, (Position{10, 10}));
}

// A file of the test's own, removed at the end.
struct TempPath {
    TempPath() {
        char name[] = "/tmp/kestrova-child-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        close(fd);
        unlink(name);
        path = name;
    }
    ~TempPath() { unlink(path.c_str()); }
    bool exists() const { return access(path.c_str(), F_OK) == 0; }
    int number() const {
        std::ifstream in(path);
        int value = 0;
        in >> value;
        return value;
    }
    std::string path;
};

// Running, stopped or asleep; not a zombie, and not gone.
bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number, name, state;
    return bool(stat >> number >> name >> state) && state != "Z";
}

// Waits for a process to go, far longer than any grace it is given.
bool goneSoon(int pid) {
    for (int i = 0; i < 1000 && alive(pid); ++i) usleep(10000);
    return !alive(pid);
}

// A pseudo-terminal of the test's own; what was written on its slave side is read from the
// master side.
struct TestTerminal {
    TestTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(slave, 0);
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~TestTerminal() {
        close(slave);
        close(master);
    }
    std::string written() const {
        std::string text;
        char chunk[256];
        for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
        return text;
    }
    int master = -1;
    int slave = -1;
};

// A descriptor in place of a standard one, for as long as it lives.
struct Redirected {
    Redirected(int target, int fd) : target(target), saved(dup(target)) { dup2(fd, target); }
    ~Redirected() {
        dup2(saved, target);
        close(saved);
    }
    int target;
    int saved;
};

bool onScreen(const CellGrid& grid, const std::string& text) {
    for (int row = 1; row <= screenRows; ++row)
        if (rowText(grid, row).find(text) != std::string::npos) return true;
    return false;
}

// The child's standard error is the program's own where that is not the terminal it draws on:
// a log, or another terminal, gets the child's messages; the terminal drawn on gets them on the
// child's terminal, and so on the screen.
TEST(ChildTerminal, TheChildsErrorsGoWhereTheProgramsGo) {
    enum class Errors { Log, ScreenTerminal, OtherTerminal };
    for (const Errors errors : {Errors::Log, Errors::ScreenTerminal, Errors::OtherTerminal}) {
        SCOPED_TRACE(static_cast<int>(errors));
        const TestTerminal screenTerminal, otherTerminal;
        TempPath log;
        const int logFd = open(log.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(logFd, 0);
        PipeOwner owner;
        RecordingScreen screen;
        {
            const Redirected output(STDOUT_FILENO, screenTerminal.slave);
            const Redirected error(STDERR_FILENO, errors == Errors::Log ? logFd
                                                  : errors == Errors::ScreenTerminal
                                                      ? screenTerminal.slave
                                                      : otherTerminal.slave);
            EXPECT_EQ(runShell(owner, screen, "printf oops >&2"), ChildOutcome::Ran);
        }
        close(logFd);
        std::ifstream logged(log.path);
        const std::string inLog{std::istreambuf_iterator<char>(logged), {}};
        EXPECT_EQ(inLog == "oops", errors == Errors::Log);
        EXPECT_EQ(onScreen(screen.grid, "oops"), errors == Errors::ScreenTerminal);
        EXPECT_EQ(otherTerminal.written() == "oops", errors == Errors::OtherTerminal);
    }
}

// The program's frames go out before the child starts, whether it draws anything or not: the
// child finds them sent as it starts.
TEST(ChildTerminal, TheFramesGoOutBeforeTheChildStarts) {
    PipeOwner owner;
    RecordingScreen screen;
    TempPath sent;
    owner.sentMarker = sent.path;
    EXPECT_EQ(runShell(owner, screen, "test -e " + sent.path + " && printf sent"),
              ChildOutcome::Ran);
    EXPECT_NE(rowText(screen.grid, 1).find("sent"), std::string::npos);
}

// A child that stops itself, and one whose keys end while it waits, is ended: hung up and
// reaped, and the wait is over (keys ended: InputEnded). Keys that ended before the wait start
// no child at all.
TEST(ChildTerminal, TheWaitEndsWhenTheChildStopsOrTheKeysEnd) {
    struct Case {
        const char* what;
        bool keysEnd;        // once the child waits for a key
        std::string script;  // after it writes its pid
        ChildOutcome outcome;
    };
    const Case cases[] = {
        {"a child that stops itself", false, "kill -STOP $$; printf never", ChildOutcome::Ran},
        {"the keys end while it waits", true, "read a; printf never", ChildOutcome::InputEnded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipeOwner owner;
        RecordingScreen screen;
        TempPath pid;
        std::thread hangUp;
        if (c.keysEnd) {
            hangUp = std::thread([&] {
                while (pid.number() == 0) usleep(1000);
                usleep(50000);  // into its read
                owner.endKeys();
            });
        }
        EXPECT_EQ(runShell(owner, screen, "echo $$ > " + pid.path + "; " + c.script), c.outcome);
        if (hangUp.joinable()) hangUp.join();
        ASSERT_GT(pid.number(), 0);
        EXPECT_FALSE(alive(pid.number())) << "the child was not reaped";
        for (int row = 1; row <= screenRows; ++row)
            EXPECT_EQ(rowText(screen.grid, row).find("never"), std::string::npos);
    }

    PipeOwner owner;
    RecordingScreen screen;
    owner.endKeys();
    TempPath started;
    EXPECT_EQ(runShell(owner, screen, "echo > " + started.path), ChildOutcome::InputEnded);
    EXPECT_FALSE(started.exists()) << "a child was started without keys";
}

// What a child leaves behind in its process group is hung up with it, and what ignores the
// hang-up is killed after a grace, while the program goes on: the wait has returned while it
// still runs. A process that left the group on purpose is left alone. A program that cannot be
// run is not started.
TEST(ChildTerminal, LeftoversAreEndedAndMissingProgramsNotStarted) {
    struct Case {
        const char* what;
        const char* start;  // the process left behind, in the background
        bool ignoresHangUp;
        bool ended;
    };
    const Case cases[] = {
        {"a background process", "sleep 30", false, true},
        {"one under nohup", "nohup sleep 30 >/dev/null 2>&1", true, true},
        {"one that ignores the hang-up", "(trap '' HUP; exec sleep 30)", true, true},
        {"one in a session of its own", "setsid sleep 30", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipeOwner owner;
        RecordingScreen screen;
        TempPath pid;
        // The child ends once the process it leaves has become sleep, its hang-up handling set.
        EXPECT_EQ(runShell(owner, screen,
                           std::string(c.start) + " & p=$!; echo $p > " + pid.path +
                               "; while [ \"$(cat /proc/$p/comm)\" != sleep ]; do :; done"),
                  ChildOutcome::Ran);
        const int leftover = pid.number();
        ASSERT_GT(leftover, 0);
        if (c.ignoresHangUp) {
            EXPECT_TRUE(alive(leftover)) << "the wait waited for the grace";
        }
        if (c.ended) {
            EXPECT_TRUE(goneSoon(leftover)) << "the process left behind was not ended";
        } else {
            usleep((terminal_signals::hangUpGraceMs + 200) * 1000);
            EXPECT_TRUE(alive(leftover)) << "a process of its own session was ended";
            kill(leftover, SIGKILL);
        }
    }

    PipeOwner owner;
    RecordingScreen screen;
    std::string program = "/nonexistent/COMMAND.COM";
    char* argv[] = {program.data(), nullptr};
    EXPECT_EQ(runOnPseudoTerminal(owner, program, argv, environ, screen), ChildOutcome::NotStarted);
}

// The size notice is whole at every size: wrapped at blanks, never wider or taller than the
// window, always asking for 80 by 25 and saying the size, or nothing where nothing fits.
TEST(SizeNotice, FitsEveryWindow) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(sizeNoticeLines(79, 25),
              (Lines{"Please make the window at least 80 by 25 (it is 79 by 25)."}));
    EXPECT_EQ(sizeNoticeLines(40, 10),
              (Lines{"Please make the window at least 80 by 25", "(it is 40 by 10)."}));
    EXPECT_EQ(sizeNoticeLines(20, 5),
              (Lines{"Please make the", "window at least 80", "by 25 (it is 20 by", "5)."}));
    EXPECT_EQ(sizeNoticeLines(20, 1), (Lines{"Need 80x25, is 20x1"}));
    EXPECT_EQ(sizeNoticeLines(12, 1), (Lines{"80x25 (12x1)"}));
    EXPECT_EQ(sizeNoticeLines(7, 2), (Lines{"80x25", "(7x2)"}));
    EXPECT_TRUE(sizeNoticeLines(4, 3).empty());
    EXPECT_TRUE(sizeNoticeLines(0, 0).empty());
    for (int columns = 1; columns <= 100; ++columns) {
        for (int rows = 1; rows <= 30; ++rows) {
            const Lines lines = sizeNoticeLines(columns, rows);
            EXPECT_LE(lines.size(), static_cast<std::size_t>(rows));
            std::string joined;
            for (const std::string& line : lines) {
                EXPECT_LE(line.size(), static_cast<std::size_t>(columns));
                joined += (joined.empty() ? "" : " ") + line;
            }
            if (lines.empty()) continue;
            const std::string size = std::to_string(columns) +
                                     (joined.find(" by ") != joined.npos ? " by " : "x") +
                                     std::to_string(rows);
            EXPECT_NE(joined.find(size), std::string::npos) << joined;
            EXPECT_TRUE(joined.find("80 by 25") != joined.npos || joined.find("80x25") == 0 ||
                        joined.find("Need 80x25") == 0)
                << joined;
        }
    }
}

}  // namespace
}  // namespace kestrova
