// readTerminalCapabilities over the real terminfo entries installed on the machine (ncurses-term
// has them all), the environment on top, and the REP probe's verdict.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_terminal_query.hpp"
#include "platform/terminfo_capabilities.hpp"
#include "terminal/key_decoder.hpp"

namespace kestrova {

std::ostream& operator<<(std::ostream& os, const Key& key) {
    return os << "Key{" << static_cast<int>(key.kind) << "," << static_cast<int>(key.byte) << "}";
}

namespace {

using Colours = TerminalCapabilities::Colours;

TerminalEnvironment environmentFor(std::optional<std::string> term) {
    TerminalEnvironment environment;
    environment.term = std::move(term);
    return environment;
}

TerminalCapabilities read(const std::string& term) {
    return readTerminalCapabilities(environmentFor(term));
}

std::optional<Key> keyString(const TerminalCapabilities& caps, const std::string& sequence) {
    for (const TerminalCapabilities::KeyString& k : caps.keys) {
        if (k.sequence == sequence) return k.key;
    }
    return std::nullopt;
}

struct EntryCase {
    const char* term;
    Colours colours;
    bool backColourErase;
    bool cursorShapes;
    bool cursorVisibility;  // cnorm
    bool autowrapModes;     // rmam/smam
    bool linuxConsole;      // eraseTakesBlink, brightSetsBold
    const char* keypadTransmit;
};

TEST(TerminfoCapabilitiesTest, ReadsTheInstalledEntries) {
    const EntryCase cases[] = {
        {"xterm-256color", Colours::Palette256, true, true, true, true, false, "\x1b[?1h\x1b="},
        {"screen", Colours::Eight, false, false, true, false, false, "\x1b[?1h\x1b="},
        // tmux itself: bce and DECAWM though its entry names neither.
        {"tmux-256color", Colours::Palette256, true, true, true, true, false, "\x1b[?1h\x1b="},
        // The Linux console: no DECSCUSR, erases take blink, bright foregrounds set bold.
        {"linux", Colours::Eight, true, false, true, true, true, ""},
        // vt100 has no colour and no cursor visibility; its strings lose their padding.
        {"vt100", Colours::Monochrome, false, false, false, true, false, "\x1b[?1h\x1b="},
        {"st-256color", Colours::Palette256, true, true, true, false, false, "\x1b[?1h\x1b="},
        {"rxvt-unicode-256color", Colours::Palette256, true, false, true, true, false, "\x1b="},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.term);
        const TerminalCapabilities caps = read(c.term);
        EXPECT_EQ(caps.name, c.term);
        EXPECT_TRUE(caps.addressableCursor);
        EXPECT_EQ(caps.colours, c.colours);
        EXPECT_EQ(caps.backColourErase, c.backColourErase);
        EXPECT_EQ(caps.eraseTakesBlink, c.linuxConsole);
        EXPECT_EQ(caps.brightSetsBold, c.linuxConsole);
        // Only vt100 turns bold, blink and reverse off by the reset alone.
        EXPECT_EQ(caps.attributeOffCodes, std::string(c.term) != "vt100");
        // rep is taken only from xterm or VTE themselves, never from the entry alone.
        EXPECT_FALSE(caps.repeatGlyph);
        if (c.cursorShapes) {
            EXPECT_EQ(caps.cursorShapeNormal, "\x1b[3 q");
            EXPECT_EQ(caps.cursorShapeLarge, "\x1b[1 q");
            EXPECT_EQ(caps.cursorShapeReset, "\x1b[0 q");
        } else {
            EXPECT_EQ(caps.cursorShapeNormal + caps.cursorShapeLarge + caps.cursorShapeReset, "");
        }
        EXPECT_EQ(!caps.cursorVisible.empty(), c.cursorVisibility);
        EXPECT_EQ(!caps.autowrapOff.empty() && !caps.autowrapOn.empty(), c.autowrapModes);
        EXPECT_EQ(caps.keypadTransmit, c.keypadTransmit);
        // Every one of them has the VT100's tab stops, every 8 columns at first.
        EXPECT_EQ(caps.initialTabs, 8);
        for (const TerminalCapabilities::KeyString& k : caps.keys) {
            EXPECT_GE(k.sequence.size(), 2u);
            EXPECT_EQ(k.sequence[0], '\x1b');
        }
    }
}

TEST(TerminfoCapabilitiesTest, ReadsTheKeyStrings) {
    const TerminalCapabilities xterm = read("xterm-256color");
    EXPECT_EQ(keyString(xterm, "\x1b[3~"), (Key{KeyKind::Delete}));
    EXPECT_EQ(keyString(xterm, "\x1bOH"), (Key{KeyKind::Home}));
    EXPECT_EQ(keyString(xterm, "\x1b[1;5D"), (Key{KeyKind::CtrlLeft}));
    EXPECT_EQ(keyString(xterm, "\x1b[1;5F"), (Key{KeyKind::CtrlEnd}));
    EXPECT_EQ(keyString(xterm, "\x1b[24~"), (Key{KeyKind::Function, 12}));
    const TerminalCapabilities linux = read("linux");
    EXPECT_EQ(keyString(linux, "\x1b[[A"), (Key{KeyKind::Function, 1}));
    EXPECT_EQ(keyString(linux, "\x1b[1~"), (Key{KeyKind::Home}));
    const TerminalCapabilities rxvt = read("rxvt-unicode-256color");
    EXPECT_EQ(keyString(rxvt, "\x1b[7~"), (Key{KeyKind::Home}));
    EXPECT_EQ(keyString(rxvt, "\x1bOd"), (Key{KeyKind::CtrlLeft}));
    EXPECT_EQ(keyString(rxvt, "\x1b[8^"), (Key{KeyKind::CtrlEnd}));
    // Single-byte key strings (kbs) stay with the byte table.
    EXPECT_EQ(keyString(read("vt100"), "\x08"), std::nullopt);
}

// Each entry's key strings decode to the key the entry names, with the built-in rows first:
// vt100 calls its keypad keys kf5-kf10 (ESC O t ...), and those type their digits.
TEST(TerminfoCapabilitiesTest, TheDecoderReadsEachEntrysKeyStrings) {
    for (const char* term : {"xterm-256color", "screen", "tmux-256color", "linux", "vt100",
                             "st-256color", "rxvt-unicode-256color"}) {
        SCOPED_TRACE(term);
        const TerminalCapabilities caps = read(term);
        ASSERT_FALSE(caps.keys.empty());
        for (const TerminalCapabilities::KeyString& k : caps.keys) {
            SCOPED_TRACE(::testing::PrintToString(k.sequence));
            KeyDecoder decoder(caps);
            decoder.feed(k.sequence);
            decoder.tick(KeyDecoder::escapeTimeoutMs);
            const std::optional<Key> got = decoder.take();
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(decoder.take(), std::nullopt);
            const bool vt100Keypad =
                std::string(term) == "vt100" && k.key.kind == KeyKind::Function && k.key.byte >= 5;
            if (vt100Keypad) {
                EXPECT_EQ(got->kind, KeyKind::Byte);
            } else {
                EXPECT_EQ(*got, k.key);
            }
        }
    }
}

TEST(TerminfoCapabilitiesTest, WithoutAnEntryTheBuiltInSet) {
    const TerminalCapabilities builtIn = TerminalCapabilities::xtermLike();
    for (std::optional<std::string> term :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("no-such-terminal-kestrova")}) {
        const TerminalCapabilities caps = readTerminalCapabilities(environmentFor(term));
        EXPECT_TRUE(caps.addressableCursor);
        EXPECT_EQ(caps.colours, builtIn.colours);
        EXPECT_EQ(caps.cursorShapeNormal, builtIn.cursorShapeNormal);
        EXPECT_EQ(caps.autowrapOff, builtIn.autowrapOff);
        EXPECT_TRUE(caps.keys.empty());
    }
}

// Entries without cup, and entries terminfo refuses to set up: a generic one ("unknown", which
// setupterm reports as if it were missing) and a hardcopy one ("lpr").
TEST(TerminfoCapabilitiesTest, EntriesThatCannotPlaceTheCursor) {
    for (const char* term : {"dumb", "glasstty", "unknown", "lpr"}) {
        const TerminalCapabilities caps = read(term);
        EXPECT_FALSE(caps.addressableCursor) << term;
        EXPECT_EQ(caps.name, term);
    }
    const TerminalCapabilities caps = read("dumb");
    EXPECT_TRUE(caps.unreadableEntry.empty());
    EXPECT_TRUE(refusesToStart(caps));
    EXPECT_EQ(refusalMessage(caps),
              "kestrova needs a full-screen ANSI terminal, and TERM=dumb is not one\n");
}

// The guide sends ANSI's forms: an entry whose cursor address, clear or colours are of another
// language cannot draw it; one without colours, but ANSI, draws in monochrome.
TEST(TerminfoCapabilitiesTest, OnlyEntriesThatSpeakAnsi) {
    struct Case {
        const char* term;
        bool accepted;
    };
    const Case cases[] = {
        {"vt52", false},  // ESC Y row column, ESC H ESC J, no SGR
        {"adm3a", false},
        {"wy50", false},
        {"hp2621", false},
        {"vt100-s", false},  // a status line: its rows are one down
        {"vt100", true},
        {"vt220", true},
        {"xterm", true},
        {"xterm-256color", true},
        {"xterm-mono", true},
        {"screen", true},
        {"screen-256color", true},
        {"tmux-256color", true},
        {"linux", true},
        {"ansi", true},
        {"pcansi", true},
        {"cons25", true},
        {"sun", true},  // clear is a form feed, but ed is ED
        {"rxvt-unicode-256color", true},
        {"st-256color", true},
        {"putty-256color", true},
        {"konsole", true},
        {"alacritty", true},
        {"kitty", true},
        {"mlterm", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const TerminalCapabilities caps = read(c.term);
        EXPECT_EQ(caps.addressableCursor, c.accepted);
        EXPECT_EQ(refusesToStart(caps), !c.accepted);
    }
    EXPECT_EQ(read("vt100").colours, Colours::Monochrome);
    EXPECT_EQ(refusalMessage(read("vt52")),
              "kestrova needs a full-screen ANSI terminal, and TERM=vt52 is not one\n");
}

// tiparm takes the types of its parameters from the string: a string of the entry that reads
// a string (%s, %l) or a parameter it is not given would read past them. Such a string counts
// as absent, whichever capability it is.
TEST(TerminfoCapabilitiesTest, ParameterisedStringsThatReadMoreThanGiven) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("kestrova-terminfo-params-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // An ANSI terminal of 8 colours, each case with one string in place of its own.
    const std::vector<std::string> base = {"cup=\\E[%i%p1%d;%p2%dH", "clear=\\E[H\\E[2J",
                                           "colors#8", "setaf=\\E[3%p1%dm", "setab=\\E[4%p1%dm"};
    struct Case {
        const char* name;
        const char* strings;  // in the entry beside the base
        bool shapes;          // Ss expanded
        bool accepted;        // the cursor addressable
    };
    const Case cases[] = {
        {"kestrova-ss-good", "Ss=\\E[%p1%d q", true, true},
        {"kestrova-ss-string", "Ss=%p1%s", false, true},
        {"kestrova-ss-formatted", "Ss=\\E[%p1%:-5s q", false, true},
        {"kestrova-ss-length", "Ss=\\E[%p1%l%d q", false, true},
        {"kestrova-ss-second", "Ss=\\E[%p2%d q", false, true},
        {"kestrova-ss-ninth", "Ss=\\E[%p1%d;%p9%d q", false, true},
        {"kestrova-ss-constant", "Ss=\\E[%p1%'s'%+%c q", true, true},
        {"kestrova-cup-string", "cup=\\E[%p1%s;%p2%dH", false, false},
        {"kestrova-cup-third", "cup=\\E[%i%p1%d;%p3%dH", false, false},
        {"kestrova-setaf-string", "setaf=%p1%s", false, false},
    };
    {
        std::ofstream source(dir / "entries.src");
        for (const Case& c : cases) {
            const std::string own = c.strings;
            source << c.name << "|a terminal of the tests,\n\t" << own << ",";
            for (const std::string& string : base) {
                if (string.substr(0, string.find('=')) != own.substr(0, own.find('=')))
                    source << " " << string << ",";
            }
            source << "\n";
        }
    }
    const std::string tic =
        "tic -x -o '" + dir.string() + "' '" + (dir / "entries.src").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(tic.c_str()), 0) << "tic (ncurses-bin) is needed";
    ASSERT_EQ(setenv("TERMINFO", dir.c_str(), 1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalCapabilities caps = read(c.name);
        EXPECT_EQ(caps.addressableCursor, c.accepted);
        EXPECT_EQ(!caps.cursorShapeNormal.empty(), c.shapes);
        EXPECT_EQ(caps.cursorShapeLarge.empty(), caps.cursorShapeNormal.empty());
        EXPECT_EQ(caps.cursorShapeReset.empty(), caps.cursorShapeNormal.empty());
    }
    EXPECT_EQ(read("kestrova-ss-good").cursorShapeNormal, "\x1b[3 q");
    unsetenv("TERMINFO");
    fs::remove_all(dir);
}

// Entries of one's own, compiled by tic into the folder TERMINFO names: one with key strings
// no built-in row knows, and a generic one.
TEST(TerminfoCapabilitiesTest, AnEntryOfOnesOwnInTerminfo) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrova-terminfo-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream source(dir / "entries.src");
        source << "kestrova-test|a terminal of the tests,\n"
                  "\tcup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J, colors#16, setaf=\\E[3%p1%dm,\n"
                  "\tsetab=\\E[4%p1%dm, kdch1=\\E[9z, kf1=\\E[99z,\n"
                  "kestrova-generic|a generic terminal of the tests,\n"
                  "\tgn, cols#80, cup=\\E[%i%p1%d;%p2%dH,\n";
    }
    const std::string tic =
        "tic -x -o '" + dir.string() + "' '" + (dir / "entries.src").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(tic.c_str()), 0) << "tic (ncurses-bin) is needed";
    ASSERT_EQ(setenv("TERMINFO", dir.c_str(), 1), 0);

    const TerminalCapabilities own = read("kestrova-test");
    EXPECT_TRUE(own.addressableCursor);
    EXPECT_EQ(own.colours, Colours::Sixteen);
    EXPECT_EQ(own.cursorShapeNormal, "");
    EXPECT_EQ(own.initialTabs, 0);  // no ht, hts, tbc or it: stops never used
    KeyDecoder decoder(own);
    decoder.feed("\x1b[9z\x1b[99z\x1b[98z");
    EXPECT_EQ(decoder.take(), (Key{KeyKind::Delete}));
    EXPECT_EQ(decoder.take(), (Key{KeyKind::Function, 1}));
    EXPECT_EQ(decoder.take(), (Key{KeyKind::Other}));

    // setupterm refuses a generic entry as if it were missing; it is there, without a usable
    // cursor. A name with no entry anywhere is the built-in set.
    EXPECT_FALSE(read("kestrova-generic").addressableCursor);
    EXPECT_TRUE(read("kestrova-missing").addressableCursor);

    unsetenv("TERMINFO");
    std::filesystem::remove_all(dir);
}

// Entries that cannot be read are not taken for terminals that cannot draw: the refusal names
// the file and what is wrong with it. A file of the entry's name that is no regular file is
// never handed to terminfo (a FIFO would block it for ever), wherever it is; a broken one that
// an entry further on in the search hides is passed over, as terminfo itself does.
TEST(TerminfoCapabilitiesTest, EntriesThatCannotBeRead) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("kestrova-terminfo-bad-" + std::to_string(getpid()));
    const fs::path first = dir / "first", later = dir / "later";
    fs::create_directories(dir);
    {
        std::ofstream source(dir / "entry.src");
        source << "kestrova-test|a terminal of the tests,\n"
                  "\tcup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J, colors#16, setaf=\\E[3%p1%dm,\n"
                  "\tsetab=\\E[4%p1%dm, smso=\\E[7m, rmso=\\E[27m,\n";
    }
    const std::string tic =
        "tic -x -o '" + later.string() + "' '" + (dir / "entry.src").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(tic.c_str()), 0) << "tic (ncurses-bin) is needed";
    const fs::path compiled = later / "k" / "kestrova-test";
    const auto whole = fs::file_size(compiled);
    std::string bytes(whole, '\0');
    std::ifstream(compiled, std::ios::binary).read(bytes.data(), static_cast<long>(whole));

    // The ways to spoil the entry, in `first`: each file holds what it says.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* problem;  // nullptr: read from the good entry further on
    };
    auto write = [](std::string content) {
        return [content](const fs::path& path) { std::ofstream(path) << content; };
    };
    const char* broken = " is empty, truncated or no terminfo entry";
    const Case cases[] = {
        {"empty", write(""), broken},
        {"truncated", write(bytes.substr(0, bytes.size() / 2)), broken},
        {"the header alone", write(bytes.substr(0, 12)), broken},
        {"not an entry", write("kestrova-test|not compiled, cup=\\E[H,\n"), broken},
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         " is not a regular file"},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); },
         " is not a regular file"},
    };
    alarm(20);  // a test that blocks in terminfo fails instead of hanging
    for (const bool goodOneLater : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (goodOneLater ? ", a good entry later" : ""));
            fs::remove_all(first);
            fs::create_directories(first / "k");
            c.make(first / "k" / "kestrova-test");
            ASSERT_EQ(setenv("TERMINFO", first.c_str(), 1), 0);
            if (goodOneLater) {
                ASSERT_EQ(setenv("TERMINFO_DIRS", later.c_str(), 1), 0);
            } else {
                unsetenv("TERMINFO_DIRS");
            }
            const TerminalCapabilities caps = read("kestrova-test");
            const bool regular = std::string(c.problem) == broken;
            if (goodOneLater && regular) {
                EXPECT_EQ(caps.unreadableEntry, "");
                EXPECT_EQ(caps.colours, Colours::Sixteen);
                EXPECT_FALSE(refusesToStart(caps));
                continue;
            }
            const std::string path = (first / "k" / "kestrova-test").string();
            EXPECT_EQ(caps.unreadableEntry, path + c.problem);
            EXPECT_TRUE(refusesToStart(caps));
            EXPECT_EQ(refusalMessage(caps),
                      "kestrova cannot read the terminfo entry of TERM=kestrova-test: " + path +
                          c.problem + "\n");
        }
    }
    alarm(0);
    unsetenv("TERMINFO");
    unsetenv("TERMINFO_DIRS");
    fs::remove_all(dir);
}

// A locale that is not installed is taken at its name's word; the name's letters are compared
// without regard to case, and nothing else is: a control byte is no hyphen and no digit.
TEST(TerminfoCapabilitiesTest, ALocaleNotInstalledIsUtf8ByItsName) {
    struct Case {
        const char* name;
        bool utf8;
    };
    const Case cases[] = {
        {"xx_YY.UTF-8", true},        {"xx_YY.utf8", true},    {"xx_YY.Utf-8@euro", true},
        {"xx_YY.ISO-8859-1", false},  {"xx_YY.UTF\r8", false}, {"xx_YY.UTF-\x18", false},
        {"xx_YY.UTF\x0d\x18", false},
    };
    const char* saved = std::getenv("LC_ALL");
    const std::optional<std::string> before =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.name)));
        ASSERT_EQ(setenv("LC_ALL", c.name, 1), 0);
        EXPECT_EQ(TerminalEnvironment::ofProcess().utf8, c.utf8);
    }
    if (before) {
        setenv("LC_ALL", before->c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

TEST(TerminfoCapabilitiesTest, TheEnvironmentOnTop) {
    struct Case {
        const char* term;
        const char* colorTerm;  // nullptr: unset
        const char* noColor;
        bool tmux, screen, xterm;
        Colours colours;
        bool backColourErase;
        bool repeatGlyph;
    };
    const Case cases[] = {
        {"xterm-256color", "truecolor", nullptr, false, false, false, Colours::TrueColour, true,
         false},
        {"xterm-256color", "24bit", nullptr, false, false, false, Colours::TrueColour, true, false},
        {"xterm-256color", "yes", nullptr, false, false, false, Colours::Palette256, true, false},
        {"no-such-terminal-kestrova", "truecolor", nullptr, false, false, false,
         Colours::TrueColour, true, false},
        // NO_COLOR set and not empty wins over everything; empty it means nothing.
        {"xterm-256color", "truecolor", "1", false, false, false, Colours::Monochrome, true, false},
        {"xterm-256color", nullptr, "", false, false, false, Colours::Palette256, true, false},
        {"no-such-terminal-kestrova", nullptr, "yes", false, false, false, Colours::Monochrome,
         true, false},
        // tmux erases in the background though its entry says no; GNU screen does not.
        {"tmux-256color", nullptr, nullptr, true, false, false, Colours::Palette256, true, false},
        {"screen", nullptr, nullptr, true, false, false, Colours::Eight, true, false},
        {"screen", nullptr, nullptr, false, true, false, Colours::Eight, false, false},
        {"xterm-256color", nullptr, nullptr, false, true, false, Colours::Palette256, false, false},
        {"xterm-256color", nullptr, nullptr, true, true, false, Colours::Palette256, false, false},
        // rep from the entry only in xterm itself.
        {"xterm-256color", nullptr, nullptr, false, false, true, Colours::Palette256, true, true},
        {"rxvt-unicode-256color", nullptr, nullptr, false, false, true, Colours::Palette256, true,
         false},
        // xterm itself shows 256 colours though its default entry says 8; through screen it
        // keeps the entry's.
        {"xterm", nullptr, nullptr, false, false, true, Colours::Palette256, true, true},
        {"xterm", nullptr, nullptr, false, false, false, Colours::Eight, true, false},
        {"screen", nullptr, nullptr, false, true, true, Colours::Eight, false, false},
        {"xterm", nullptr, "1", false, false, true, Colours::Monochrome, true, true},
        // XTERM_VERSION inherited by a multiplexer names the terminal outside it: REP only
        // by the probe there, and the entry's colours.
        {"xterm-256color", nullptr, nullptr, false, true, true, Colours::Palette256, false, false},
        {"xterm-256color", nullptr, nullptr, true, false, true, Colours::Palette256, true, false},
        {"tmux-256color", nullptr, nullptr, false, false, true, Colours::Palette256, true, false},
        {"screen-256color", nullptr, nullptr, false, false, true, Colours::Palette256, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<std::string>{
            c.term, c.colorTerm ? c.colorTerm : "-", c.noColor ? c.noColor : "-"}));
        TerminalEnvironment environment = environmentFor(c.term);
        if (c.colorTerm) environment.colorTerm = c.colorTerm;
        if (c.noColor) environment.noColor = c.noColor;
        environment.insideTmux = c.tmux;
        environment.insideScreen = c.screen;
        environment.xterm = c.xterm;
        const TerminalCapabilities caps = readTerminalCapabilities(environment);
        EXPECT_EQ(caps.colours, c.colours);
        EXPECT_EQ(caps.backColourErase, c.backColourErase);
        EXPECT_EQ(caps.repeatGlyph, c.repeatGlyph);
    }
    // VTE_VERSION alike.
    TerminalEnvironment vte = environmentFor("xterm-256color");
    vte.vte = true;
    EXPECT_TRUE(readTerminalCapabilities(vte).repeatGlyph);
    vte.insideScreen = true;
    EXPECT_FALSE(readTerminalCapabilities(vte).repeatGlyph);
}

// Only xterm itself is asked for its tab stops: not through tmux or GNU screen, whose entries
// or variables say so, and not where the entry has no tab stops to give back.
TEST(TerminfoCapabilitiesTest, TabStopsAskedOnlyOfXtermItself) {
    struct Case {
        const char* term;
        bool xterm, tmux, screen;
        bool asked;
    };
    const Case cases[] = {
        {"xterm-256color", true, false, false, true},
        {"xterm", true, false, false, true},
        {"xterm-256color", false, false, false, false},  // VTE, the Linux console, ...
        {"xterm-256color", true, true, false, false},
        {"xterm-256color", true, false, true, false},
        {"tmux-256color", true, false, false, false},
        {"screen-256color", true, false, false, false},
        {"vt52", true, false, false, false},  // no stops of its own to give back
    };
    for (const Case& c : cases) {
        TerminalEnvironment environment = environmentFor(c.term);
        environment.xterm = c.xterm;
        environment.insideTmux = c.tmux;
        environment.insideScreen = c.screen;
        EXPECT_EQ(readTerminalCapabilities(environment).reportsTabStops, c.asked)
            << c.term << " xterm " << c.xterm << " tmux " << c.tmux << " screen " << c.screen;
    }
}

// The probe switches autowrap off and on again only where the entry can: screen's entry has no
// rmam, and the frames never switch it off there either.
TEST(TerminfoCapabilitiesTest, RepeatProbeRequest) {
    EXPECT_EQ(repeatProbeRequest(read("xterm-256color")),
              "\x1b\x37\x1b[?7l\x1b[6n-\x1b[1b\x1b[6n\x1b\x38  \x1b\x38\x1b[?7h");
    EXPECT_EQ(repeatProbeRequest(read("screen")),
              "\x1b\x37\x1b[6n-\x1b[1b\x1b[6n\x1b\x38  \x1b\x38");
}

// tmux's entries, and screen's inside tmux, gain DECAWM, which tmux implements though they do
// not name it; nowhere else, and never in place of an entry's own strings.
TEST(TerminfoCapabilitiesTest, AutowrapInTmux) {
    struct Case {
        const char* term;
        bool tmux;
        const char* autowrapOff;
    };
    const Case cases[] = {
        {"tmux-256color", true, "\x1b[?7l"},
        {"screen", true, "\x1b[?7l"},
        {"tmux-256color", false, "\x1b[?7l"},
        {"screen", false, ""},
        {"st-256color", true, ""},
        {"xterm-256color", true, "\x1b[?7l"},
    };
    for (const Case& c : cases) {
        TerminalEnvironment environment = environmentFor(c.term);
        environment.insideTmux = c.tmux;
        const TerminalCapabilities caps = readTerminalCapabilities(environment);
        EXPECT_EQ(caps.autowrapOff, c.autowrapOff) << c.term << " " << c.tmux;
        EXPECT_EQ(caps.autowrapOn.empty(), caps.autowrapOff.empty()) << c.term;
    }
}

TEST(TerminfoCapabilitiesTest, RepeatProbeVerdict) {
    struct Case {
        std::vector<Position> reports;
        int windowColumns;
        std::optional<bool> verdict;
    };
    const Case cases[] = {
        {{{5, 10}, {5, 12}}, 80, true},   // the glyph and its repeat
        {{{5, 10}, {5, 11}}, 80, false},  // REP ignored
        {{{5, 10}, {5, 14}}, 80, false},  // something else printed
        {{{5, 78}, {5, 80}}, 80, true},
        {{{5, 79}, {5, 80}}, 80, std::nullopt},  // too near the edge to tell
        {{{5, 80}, {6, 2}}, 80, std::nullopt},
        {{{5, 10}}, 80, std::nullopt},  // one answer only
        {{}, 80, std::nullopt},
        // Stale answers before the probe's two are not looked at.
        {{{1, 1}, {5, 10}, {5, 12}}, 80, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repeatProbeVerdict(c.reports, c.windowColumns), c.verdict);
    }
}

}  // namespace
}  // namespace kestrova
