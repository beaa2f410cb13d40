// The checking terminal holds every sequence played against the capability set: one the set
// lacks is a difference even where the emulator, which knows it, shows the grid right.
#include "tests/checking/checking_terminal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/checking/terminal_kinds.hpp"

namespace kestrova::testing {
namespace {

TerminalCapabilities kindNamed(std::string_view name) {
    for (const TerminalKind& kind : terminalKinds())
        if (kind.name == name) return kind.capabilities;
    ADD_FAILURE() << "no kind of terminal named " << name;
    return {};
}

// The lines of the differences that name a sequence the set lacks.
std::string lacking(const TerminalCapabilities& capabilities, std::string_view bytes) {
    CheckingTerminal terminal(capabilities);
    terminal.play(bytes);
    CellGrid grid;
    const std::string differences = terminal.differences(grid);
    std::string lines;
    for (std::size_t start = 0; start < differences.size();) {
        const std::size_t end = differences.find('\n', start);
        const std::string line = differences.substr(start, end - start + 1);
        if (line.rfind("uses ", 0) == 0) lines += line;
        start = end + 1;
    }
    return lines;
}

TEST(CheckingTerminal, FailsASequenceTheSetLacks) {
    TerminalCapabilities noScrollRegion = kindNamed("vt100");
    noScrollRegion.scrollRegion = false;
    struct Case {
        TerminalCapabilities capabilities;
        std::string_view bytes;
        std::string lacks;
    };
    const Case cases[] = {
        {kindNamed("vt100"), "\x1b[3X", "uses ECH (ESC[3X), which vt100 lacks\n"},
        {kindNamed("vt100"), "\x1b[5G", "uses HPA (ESC[5G), which vt100 lacks\n"},
        {kindNamed("vt100"), "\x1b[3d", "uses VPA (ESC[3d), which vt100 lacks\n"},
        {kindNamed("vt100"), "\x1b[2L",
         "uses a sequence the entry does not have (ESC[2L), which vt100 lacks\n"},
        {kindNamed("vt100"), "\x1b[31m", "uses SGR 31 (a colour) (ESC[31m), which vt100 lacks\n"},
        {kindNamed("vt100"), "\x1b[1;27m",
         "uses SGR 27 (one attribute off) (ESC[1;27m), which vt100 lacks\n"},
        {kindNamed("vt100"), "\x1b[?25l",
         "uses a mode or sequence the entry does not have (ESC[?25l), which vt100 lacks\n"},
        {noScrollRegion, "\x1b[2;24r", "uses CSR (ESC[2;24r), which vt100 lacks\n"},
        {kindNamed("16 colours without bce"), "A\x1b[3b", "uses REP (ESC[3b), which xterm lacks\n"},
        {kindNamed("16 colours without bce"), "\x1b[38;5;130m",
         "uses SGR 38;5 (a palette colour) (ESC[38;5;130m), which xterm lacks\n"},
        {kindNamed("GNU screen"), "\x1b[0;97m",
         "uses SGR 97 (a bright colour) (ESC[0;97m), which screen lacks\n"},
        {kindNamed("xterm-256color"), "\x1b[48;2;170;85;0m",
         "uses SGR 48;2 (a 24-bit colour) (ESC[48;2;170;85;0m), which xterm-256color lacks\n"},
        {kindNamed("xterm-256color without tab stops"), "\x1b\x37\x1b[3g\r\x1b[8C\x1bH\t\x1b\x38",
         "uses sc/rc (ESC7), which xterm-256color lacks\n"
         "uses TBC (ESC[3g), which xterm-256color lacks\n"
         "uses HTS (ESCH), which xterm-256color lacks\n"
         "uses HT (^I), which xterm-256color lacks\n"
         "uses sc/rc (ESC8), which xterm-256color lacks\n"},
        // What a set has passes.
        {kindNamed("xterm-256color"),
         "\x1b[3X\x1b[5G\x1b[3d\x1b[3b\x1b[2;24r\t\x1bH\x1b[3g\x1b\x37\x1b\x38"
         "\x1b[0;1;5;7;22;25;27;97;104m\x1b[38;5;130m\x1b[?25h\x1b[?7l\x1b[3 q\x1b[H\x1b[2J\x1bM",
         ""},
        {kindNamed("vt100"), "\x1b[H\x1b[2J\x1b[K\x1b[0;1;5;7m\x1b[3;4H\x1b[2C\r\n\b\x1bM\x1b[r",
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lacking(c.capabilities, c.bytes), c.lacks) << c.bytes;
}

}  // namespace
}  // namespace kestrova::testing
