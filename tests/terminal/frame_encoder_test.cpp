// FrameEncoder on its bytes: a real terminal emulator replays every frame, for each kind of
// terminal, and must show the grid after each; the byte forms the encoder relies on are pinned
// where they matter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/frame_encoder.hpp"
#include "terminal/terminal_dialect.hpp"
#include "tests/checking/checking_terminal.hpp"
#include "tests/checking/terminal_kinds.hpp"
#include "tests/terminal/frame_replay.hpp"

namespace kestrova {
namespace {

// The SGR that takes the terminal from colours not known to an attribute's (the reset form).
std::string sgrFor(const TerminalCapabilities& capabilities, std::uint8_t attribute) {
    const TerminalDialect dialect(capabilities);
    return dialect.sgr.change(std::nullopt, dialect.renditions.pen(attribute));
}

using Colours = TerminalCapabilities::Colours;
using testing::CheckingTerminal;

// The tab stops an 80-column terminal that reported a stop every 8 columns is given back:
// those, after a clear of them all, inside a save and restore of the cursor.
const std::string firstTabStops = [] {
    std::string s = "\x1b\x37\x1b[3g\r";  // ESC 7: the cursor saved
    for (int stop = 9; stop <= 80; stop += 8) s += "\x1b[8C\x1bH";
    return s + "\x1b\x38";  // ESC 8
}();

// The stops a terminal of `columns` reports at first: every 8 columns.
std::vector<int> stopsEvery8(int columns) {
    std::vector<int> stops;
    for (int stop = 9; stop <= columns; stop += 8) stops.push_back(stop);
    return stops;
}

// The kinds of terminal the guide meets.
using Kind = testing::TerminalKind;
std::vector<Kind> kinds() { return testing::terminalKinds(); }

// What one frame holds, token by token.
struct FrameParts {
    int characters = 0;  // glyphs written
    int sgrs = 0;
    int moves = 0;  // a run of one single-byte move counts once
    int clears = 0, erases = 0, repeats = 0, bells = 0, scrollRegions = 0;
    std::vector<std::string> sgrParameters;
};

FrameParts partsOf(std::string_view bytes) {
    FrameParts parts;
    char lastMove = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == 'M') {
            if (lastMove != 'M') ++parts.moves;
            lastMove = 'M';
            i += 2;
            continue;
        }
        if (c == 0x1B) {
            std::size_t j = i + 2;
            while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x40) ++j;
            const std::string body(bytes.substr(i + 2, j - i - 2));
            const char final = j < bytes.size() ? bytes[j] : '?';
            if (final == 'm') {
                ++parts.sgrs;
                parts.sgrParameters.push_back(body);
            } else if (std::string_view("HABCDGd").find(final) != std::string_view::npos) {
                ++parts.moves;
            } else if (final == 'J') {
                ++parts.clears;
            } else if (final == 'K' || final == 'X') {
                ++parts.erases;
            } else if (final == 'b') {
                ++parts.repeats;
            } else if (final == 'r') {
                ++parts.scrollRegions;
            }
            lastMove = 0;
            i = j + 1;
            continue;
        }
        if (c == '\r' || c == '\n' || c == '\b') {
            if (lastMove != c) ++parts.moves;
            lastMove = static_cast<char>(c);
            ++i;
            continue;
        }
        lastMove = 0;
        if (c == '\a') {
            ++parts.bells;
            ++i;
            continue;
        }
        ++parts.characters;
        i += c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    }
    return parts;
}

CellGrid blankGrid(std::uint8_t attribute = 0x07) {
    CellGrid grid;
    for (Cell& cell : grid.cells) cell = Cell{' ', attribute};
    return grid;
}

void put(CellGrid& grid, int row, int column, std::string_view text, std::uint8_t attribute) {
    for (char c : text) grid.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
}

// Random changes, frame after frame, on every kind of terminal: runs of text, jumps, blanks
// whose foreground alone changes, clears in a colour, a cursor anywhere and a lost screen.
TEST(FrameEncoderTest, RandomFramesShownExactlyOnEveryKindOfTerminal) {
    for (const Kind& kind : kinds()) {
        std::mt19937 random(2024);
        std::vector<CellGrid> frames;
        CellGrid grid = blankGrid();
        for (int frame = 0; frame < 250; ++frame) {
            if (random() % 20 == 0) grid = blankGrid(static_cast<std::uint8_t>(random()));
            if (random() % 8 == 0) {
                // Rows moved up or down together, as scrolled text.
                const int bottom = random() % 2 == 0 ? 24 : 25;
                const int by = static_cast<int>(random() % 9) - 4;
                const CellGrid before = grid;
                for (int row = 1; row <= bottom; ++row) {
                    const int from = row + by;
                    for (int column = 1; column <= 80; ++column) {
                        grid.at(row, column) =
                            from >= 1 && from <= bottom ? before.at(from, column) : Cell{' ', 0x07};
                    }
                }
            }
            const int changes = static_cast<int>(random() % 60);
            const auto attribute = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0x07);
            const auto glyph = static_cast<std::uint8_t>(random() % 3 == 0 ? ' ' : random());
            int row = 1 + static_cast<int>(random() % 25);
            int column = 1 + static_cast<int>(random() % 80);
            for (int n = 0; n < changes; ++n) {
                if (random() % 6 == 0) {
                    row = 1 + static_cast<int>(random() % 25);
                    column = 1 + static_cast<int>(random() % 80);
                }
                const bool same = random() % 3 != 0;  // runs of one glyph, for repeats
                grid.at(row, column) =
                    Cell{same ? glyph : static_cast<std::uint8_t>(random()), attribute};
                if (++column > 80) {
                    column = 1;
                    row = row % 25 + 1;
                }
            }
            grid.cursor = {1 + static_cast<int>(random() % 25),
                           1 + static_cast<int>(random() % 81)};
            grid.largeCursor = random() % 7 == 0;
            frames.push_back(grid);
        }
        expectEveryFrameShown(kind, frames);
    }
}

TEST(FrameEncoderTest, SameFrameTwiceSendsNothing) {
    FrameEncoder encoder;
    CellGrid grid = blankGrid();
    grid.at(10, 10).character = 'x';
    encoder.encode(grid);
    EXPECT_EQ(encoder.encode(grid), "");
}

// The first frame resets the modes and clears in the colour of most blanks; then only the
// cells the clear did not make right are written. After invalidate() the same again.
TEST(FrameEncoderTest, FirstFrameWritesOnlyWhatTheClearDidNotMake) {
    FrameEncoder encoder;
    CheckingTerminal terminal(encoder.capabilities());
    CellGrid grid = blankGrid(0x1E);
    grid.at(25, 80) = Cell{'Z', 0x4F};
    grid.cursor = {3, 7};
    for (int pass = 0; pass < 2; ++pass) {
        const std::string frame = encoder.encode(grid);
        EXPECT_EQ(frame.rfind(encoder.resetPrefix(), 0), 0u);
        const FrameParts parts = partsOf(frame);
        EXPECT_EQ(parts.clears, 1);
        EXPECT_EQ(parts.characters, 2);  // the Z and the cell under the cursor
        terminal.play(frame);
        EXPECT_EQ(terminal.differences(grid), "");
        encoder.invalidate();
    }
}

// One changed cell: at most one cursor move there, one SGR and one character, and a move back.
TEST(FrameEncoderTest, OneChangedCell) {
    struct Case {
        Position cell;
        std::uint8_t attribute;
        Position cursor;
    };
    constexpr Case cases[] = {
        {{12, 40}, 0x07, {1, 1}},   {{12, 40}, 0x4E, {1, 1}}, {{1, 1}, 0x07, {25, 80}},
        {{25, 80}, 0x9F, {25, 80}}, {{24, 1}, 0x70, {2, 2}},  {{5, 79}, 0x07, {5, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell.row) + "," + std::to_string(c.cell.column));
        FrameEncoder encoder;
        CheckingTerminal terminal(encoder.capabilities());
        CellGrid grid = blankGrid();
        grid.cursor = c.cursor;
        terminal.play(encoder.encode(grid));
        grid.at(c.cell.row, c.cell.column) = Cell{'Q', c.attribute};
        const std::string frame = encoder.encode(grid);
        const FrameParts parts = partsOf(frame);
        EXPECT_EQ(parts.characters, 1);
        EXPECT_EQ(parts.sgrs, c.attribute == 0x07 ? 0 : 1);
        EXPECT_LE(parts.moves, 2);
        terminal.play(frame);
        EXPECT_EQ(terminal.differences(grid), "");
    }
}

// A typed character echoed at the cursor in the colours in use is that character, and the
// blank it leaves the cursor on is written once in its exact colours (an erased cell's
// foreground is not known) with a backspace back onto it.
TEST(FrameEncoderTest, EchoAtTheCursor) {
    FrameEncoder encoder;
    CellGrid grid = blankGrid();
    grid.cursor = {24, 10};
    encoder.encode(grid);
    grid.at(24, 10).character = '7';
    grid.cursor = {24, 11};
    EXPECT_EQ(encoder.encode(grid), "7 \b");
    grid.at(24, 11).character = 130;
    grid.cursor = {24, 12};
    EXPECT_EQ(encoder.encode(grid), "é \b");
    // Taking the character back: the cursor's cell is exact already.
    grid.at(24, 11).character = ' ';
    grid.cursor = {24, 11};
    EXPECT_EQ(encoder.encode(grid), "\b \b");
}

// The cell under the cursor is exact, foreground included: xterm and VTE draw the cursor in the
// foreground colour of the cell beneath it. Elsewhere a blank shows only its background.
TEST(FrameEncoderTest, BlanksShowOnlyTheirBackgroundExceptUnderTheCursor) {
    FrameEncoder encoder;
    CellGrid grid = blankGrid(0x07);
    grid.cursor = {10, 10};
    encoder.encode(grid);
    CellGrid black = blankGrid(0x00);
    black.cursor = {10, 10};
    const std::string frame = encoder.encode(black);
    EXPECT_EQ(partsOf(frame).characters, 1) << frame;
    EXPECT_EQ(frame, "\x1b[30m \b");
}

// Erases fill in the current background where the terminal has back-colour erase: a cleared
// screen is one erase, a row's blank end is EL, a blank run inside a row ECH. Without it they
// are used only in the default colours, so coloured blanks are written.
TEST(FrameEncoderTest, ErasesInTheCurrentBackground) {
    CellGrid page = blankGrid(0x1F);
    for (int row = 2; row <= 20; ++row) put(page, row, 1, std::string(76, 'x'), 0x1F);
    page.cursor = {1, 1};
    CellGrid cleared = blankGrid(0x17);
    cleared.cursor = {1, 1};
    CellGrid holes = page;
    put(holes, 5, 3, std::string(40, ' '), 0x1F);
    put(holes, 6, 10, std::string(67, ' '), 0x1F);

    FrameEncoder encoder;
    encoder.encode(page);
    const std::string clear = encoder.encode(cleared);
    EXPECT_EQ(clear, "\x1b[2J\x1b[37m \r") << "one erase, the cursor cell exact";
    encoder.encode(page);
    const std::string erases = encoder.encode(holes);
    EXPECT_NE(erases.find("\x1b[40X"), std::string::npos) << erases;
    EXPECT_NE(erases.find("\x1b[K"), std::string::npos) << erases;

    TerminalCapabilities noBce = TerminalCapabilities::xtermLike();
    noBce.backColourErase = false;
    FrameEncoder without(noBce);
    without.encode(page);
    const std::string written = without.encode(cleared);
    EXPECT_EQ(partsOf(written).erases, 0);
    EXPECT_EQ(partsOf(written).clears, 0);
    EXPECT_GE(partsOf(written).characters, 19);

    // The Linux console's erases take the blink: it erases only with blink off.
    TerminalCapabilities linux = TerminalCapabilities::xtermLike();
    linux.eraseTakesBlink = true;
    linux.brightSetsBold = true;
    FrameEncoder console(linux);
    CellGrid blinking = page;
    put(blinking, 5, 1, "A", 0x9F);
    console.encode(blinking);
    CellGrid after = blinking;
    put(after, 5, 2, std::string(70, ' '), 0x1F);
    const std::string frame = console.encode(after);
    CheckingTerminal terminal(linux);
    console.invalidate();
    terminal.play(console.encode(blinking));
    terminal.play(frame);
    EXPECT_EQ(terminal.differences(after), "");
}

// A listing's separator of 70 hyphens is a hyphen and a repeat, where the terminal has REP,
// and the repeat runs on over unchanged hyphens.
TEST(FrameEncoderTest, RepeatsOfOneGlyph) {
    TerminalCapabilities capabilities = TerminalCapabilities::xtermLike();
    capabilities.repeatGlyph = true;
    FrameEncoder encoder(capabilities);
    CheckingTerminal terminal(capabilities);
    CellGrid grid = blankGrid();
    terminal.play(encoder.encode(grid));
    put(grid, 4, 5, std::string(70, '-'), 0x07);
    const std::string separator = encoder.encode(grid);
    EXPECT_NE(separator.find("-\x1b[69b"), std::string::npos) << separator;
    EXPECT_EQ(partsOf(separator).repeats, 1);
    terminal.play(separator);
    // Three hyphens missing from a separator: one written, and repeated over the others.
    CellGrid gaps = grid;
    put(gaps, 4, 5, " ", 0x07);
    put(gaps, 4, 40, " ", 0x07);
    put(gaps, 4, 74, " ", 0x07);
    terminal.play(encoder.encode(gaps));
    const std::string frame = encoder.encode(grid);
    EXPECT_EQ(frame, "\x1b[4;5H-\x1b[69b\x1b[H");
    terminal.play(frame);
    EXPECT_EQ(terminal.differences(grid), "");

    FrameEncoder without;  // no REP
    without.encode(blankGrid());
    EXPECT_EQ(without.encode(grid).find('b'), std::string::npos);
}

// The cheaper moves: column and row addresses, backspace and reverse line feed.
TEST(FrameEncoderTest, CheapMoves) {
    struct Case {
        Position from, to;
        std::string_view move;
    };
    const Case cases[] = {
        {{10, 60}, {10, 58}, "\b\b"},     {{10, 60}, {9, 60}, "\x1bM"},
        {{10, 60}, {10, 5}, "\x1b[5G"},   {{20, 60}, {3, 60}, "\x1b[3d"},
        {{10, 60}, {12, 60}, "\n\n"},     {{10, 60}, {10, 1}, "\r"},
        {{10, 60}, {10, 70}, "\x1b[70G"}, {{10, 60}, {20, 1}, "\x1b[20H"},
    };
    for (const Case& c : cases) {
        FrameEncoder encoder;
        CellGrid grid = blankGrid();
        grid.cursor = c.from;
        encoder.encode(grid);
        // Make both cells exact, so that only the move is left.
        grid.cursor = c.to;
        encoder.encode(grid);
        grid.cursor = c.from;
        encoder.encode(grid);
        grid.cursor = c.to;
        EXPECT_EQ(encoder.encode(grid), c.move) << c.to.row << "," << c.to.column;
    }
}

// Text that scrolled is scrolled by the terminal in a scroll region, then only the new rows are
// written; rows 25 and below the region stay.
TEST(FrameEncoderTest, ScrolledRowsAreScrolled) {
    CellGrid grid = blankGrid();
    for (int row = 1; row <= 25; ++row) {
        put(grid, row, 1, "Row " + std::to_string(row) + std::string(60, 'a' + row % 26), 0x1E);
    }
    grid.cursor = {24, 1};
    for (int by : {1, 3, -2}) {
        SCOPED_TRACE(by);
        for (const Kind& kind : kinds()) {
            FrameEncoder encoder(kind.capabilities);
            CheckingTerminal terminal(kind.capabilities);
            terminal.play(encoder.encode(grid));
            CellGrid scrolled = grid;
            for (int row = 1; row <= 24; ++row) {
                const int from = row + by;
                for (int column = 1; column <= 80; ++column) {
                    scrolled.at(row, column) =
                        from >= 1 && from <= 24 ? grid.at(from, column) : Cell{' ', 0x07};
                }
            }
            put(scrolled, by > 0 ? 24 : 1, 1, "a new row", 0x07);
            const std::string frame = encoder.encode(scrolled);
            // A terminal without a scroll region (ansi) gets the rows rewritten instead, and the
            // checking terminal holds any CSR against it.
            if (kind.capabilities.scrollRegion) {
                EXPECT_NE(frame.find("\x1b[1;24r"), std::string::npos) << kind.name;
                // Without back-colour erase the rows brought in are blanks to write.
                const std::size_t fresh = kind.capabilities.backColourErase ? 0 : 80 * std::abs(by);
                EXPECT_LT(frame.size(), 120u + fresh) << kind.name;
            } else {
                EXPECT_EQ(partsOf(frame).scrollRegions, 0) << kind.name;
            }
            terminal.play(frame);
            EXPECT_EQ(terminal.differences(scrolled), "") << kind.name;
        }
    }
}

// Text turned into blanks of the background it stood on, with the cursor among them and text
// after them: the blanks go out as one erase, and the cell under the cursor, which the erase
// leaves in a foreground not known, is written after it in its own.
TEST(FrameEncoderTest, CursorCellInsideAnEraseIsWritten) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        FrameEncoder encoder(kind.capabilities);
        CheckingTerminal terminal(kind.capabilities);
        CellGrid grid = blankGrid(0x07);
        put(grid, 21, 30, std::string(30, 'x'), 0x1F);
        put(grid, 21, 70, "end", 0x1F);
        grid.cursor = {1, 1};
        terminal.play(encoder.encode(grid));
        put(grid, 21, 30, std::string(30, ' '), 0x0A);
        grid.cursor = {21, 45};
        terminal.play(encoder.encode(grid));
        EXPECT_EQ(terminal.differences(grid), "");
    }
}

TEST(FrameEncoderTest, PendingWrapCursorShownInColumn80) {
    FrameEncoder encoder;
    CheckingTerminal terminal(encoder.capabilities());
    CellGrid grid = blankGrid();
    grid.cursor = {7, 81};
    terminal.play(encoder.encode(grid));
    EXPECT_EQ(terminal.cursor(), (Position{7, 80}));
    grid.at(7, 80).character = 'e';  // written in column 80: the terminal's column is unsure
    terminal.play(encoder.encode(grid));
    EXPECT_EQ(terminal.cursor(), (Position{7, 80}));
    EXPECT_EQ(terminal.differences(grid), "");
}

// A cell holding ESC or any other control byte is its glyph; the text cannot steer the
// terminal.
TEST(FrameEncoderTest, ControlBytesAreGlyphs) {
    FrameEncoder encoder;
    CheckingTerminal terminal(encoder.capabilities());
    CellGrid grid = blankGrid();
    terminal.play(encoder.encode(grid));
    const std::string_view text = "\x1b]0;title\x07\x1b[2J\r\n\b\t\x7f\x9b";
    for (std::size_t i = 0; i < text.size(); ++i) {
        grid.at(5, 1 + static_cast<int>(i)).character = static_cast<std::uint8_t>(text[i]);
    }
    grid.cursor = {5, 1};
    const std::string frame = encoder.encode(grid);
    const FrameParts parts = partsOf(frame);
    EXPECT_EQ(parts.characters, static_cast<int>(text.size()));
    EXPECT_EQ(parts.bells, 0);
    EXPECT_EQ(parts.clears, 0);
    terminal.play(frame);
    EXPECT_EQ(terminal.differences(grid), "");
    EXPECT_EQ(terminal.glyphAt(5, 1), U'←');
    EXPECT_EQ(terminal.unrecognised(), 0);
}

TEST(FrameEncoderTest, SixteenColours) {
    const TerminalCapabilities capabilities = TerminalCapabilities::xtermLike();
    struct Case {
        std::uint8_t attribute;
        std::string_view sgr;
    };
    constexpr Case cases[] = {
        {0x07, "\x1b[0;37;40m"},   {0x01, "\x1b[0;34;40m"},   {0x04, "\x1b[0;31;40m"},
        {0x06, "\x1b[0;33;40m"},   {0x08, "\x1b[0;90;40m"},   {0x0E, "\x1b[0;93;40m"},
        {0x0F, "\x1b[0;97;40m"},   {0x1F, "\x1b[0;97;44m"},   {0x60, "\x1b[0;30;43m"},
        {0x9E, "\x1b[0;93;44;5m"}, {0xF0, "\x1b[0;30;47;5m"}, {0x84, "\x1b[0;31;40;5m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sgrFor(capabilities, c.attribute), c.sgr) << int(c.attribute);
}

// Each colour mode's SGR for the same attributes, in reset form.
TEST(FrameEncoderTest, ColourModes) {
    struct Case {
        Colours mode;
        std::uint8_t attribute;
        std::string_view sgr;
    };
    constexpr Case cases[] = {
        {Colours::Palette256, 0x06, "\x1b[0;38;5;130;40m"},  // brown is brown
        {Colours::Palette256, 0x61, "\x1b[0;34;48;5;130m"},
        {Colours::Palette256, 0x0E, "\x1b[0;93;40m"},
        {Colours::Eight, 0x0E, "\x1b[0;33;40;1m"},  // bright as bold
        {Colours::Eight, 0x9F, "\x1b[0;37;44;1;5m"},
        {Colours::Monochrome, 0x07, "\x1b[m"},
        {Colours::Monochrome, 0x4F, "\x1b[0;1;7m"},  // a red block in reverse video
        {Colours::Monochrome, 0x8E, "\x1b[0;1;5m"},
        {Colours::TrueColour, 0x06, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
        {Colours::TrueColour, 0x61, "\x1b[0;38;2;0;0;170;48;2;170;85;0m"},
        {Colours::TrueColour, 0x9E, "\x1b[0;38;2;255;255;85;48;2;0;0;170;5m"},
        {Colours::TrueColour, 0x78, "\x1b[0;38;2;85;85;85;48;2;170;170;170m"},
    };
    for (const Case& c : cases) {
        TerminalCapabilities capabilities = TerminalCapabilities::xtermLike();
        capabilities.colours = c.mode;
        EXPECT_EQ(sgrFor(capabilities, c.attribute), c.sgr) << int(c.attribute);
    }
}

// Colours change by their difference alone; a reset only where it is shorter, or where an
// attribute must go off on a terminal without the codes for that. The Linux console makes
// 90-97 bold, so back to a normal foreground needs 22 there.
TEST(FrameEncoderTest, ChangeOnlySgr) {
    struct Case {
        bool linux;
        bool offCodes;
        Colours mode;
        std::uint8_t from, to;
        std::string_view sgr;
    };
    constexpr Case cases[] = {
        {false, true, Colours::Sixteen, 0x07, 0x17, "\x1b[44m"},
        {false, true, Colours::Sixteen, 0x17, 0x1F, "\x1b[97m"},
        {false, true, Colours::Sixteen, 0x9F, 0x1F, "\x1b[25m"},
        {false, true, Colours::Sixteen, 0x9F, 0x40, "\x1b[0;30;41m"},
        {true, true, Colours::Sixteen, 0x1F, 0x17, "\x1b[37;22m"},
        {true, true, Colours::Sixteen, 0x17, 0x1F, "\x1b[97m"},
        {false, true, Colours::Monochrome, 0x4F, 0x0F, "\x1b[27m"},
        {false, false, Colours::Monochrome, 0x4F, 0x0F, "\x1b[0;1m"},
    };
    for (const Case& c : cases) {
        TerminalCapabilities capabilities = TerminalCapabilities::xtermLike();
        capabilities.colours = c.mode;
        capabilities.brightSetsBold = c.linux;
        capabilities.attributeOffCodes = c.offCodes;
        FrameEncoder encoder(capabilities);
        CellGrid grid = blankGrid();
        grid.cursor = {1, 1};
        grid.at(1, 1) = Cell{'a', c.from};
        encoder.encode(grid);
        grid.at(1, 2) = Cell{'b', c.to};
        grid.cursor = {1, 2};
        EXPECT_EQ(encoder.encode(grid), "a" + std::string(c.sgr) + "b\b")
            << int(c.from) << " to " << int(c.to);
    }
}

TEST(FrameEncoderTest, AsciiFallback) {
    TerminalCapabilities capabilities = TerminalCapabilities::xtermLike();
    capabilities.utf8 = false;
    FrameEncoder encoder(capabilities);
    CheckingTerminal terminal(capabilities);
    CellGrid grid = blankGrid();
    terminal.play(encoder.encode(grid));
    const std::uint8_t row[] = {'A', '~', ' ', 130, 219, 27, 0, 127, 255};
    for (std::size_t i = 0; i < std::size(row); ++i) grid.at(2, 1 + int(i)).character = row[i];
    grid.cursor = {2, 10};
    const std::string frame = encoder.encode(grid);
    EXPECT_NE(frame.find("A~ ??????"), std::string::npos) << frame;
    for (char c : frame) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    terminal.play(frame);
    EXPECT_EQ(terminal.differences(grid), "");
}

// Cursor shapes only where the terminal has them; the bell once with the next frame.
TEST(FrameEncoderTest, CursorShapeAndBell) {
    const TerminalCapabilities xterm = TerminalCapabilities::xtermLike();
    FrameEncoder encoder(xterm);
    CellGrid grid = blankGrid();
    const std::string first = encoder.encode(grid);
    EXPECT_NE(first.find(xterm.cursorShapeNormal), std::string::npos);
    grid.largeCursor = true;
    EXPECT_EQ(encoder.encode(grid), xterm.cursorShapeLarge);
    EXPECT_EQ(encoder.encode(grid), "");
    grid.largeCursor = false;
    encoder.bell();
    encoder.bell();
    EXPECT_EQ(encoder.encode(grid), xterm.cursorShapeNormal + "\a");
    EXPECT_EQ(encoder.encode(grid), "");

    for (const Kind& kind : kinds()) {
        if (!kind.capabilities.cursorShapeNormal.empty()) continue;
        FrameEncoder noShapes(kind.capabilities);
        grid.largeCursor = true;
        const std::string frame = noShapes.encode(grid);
        EXPECT_EQ(frame.find(" q"), std::string::npos) << kind.name;
        EXPECT_EQ(noShapes.restore().find(" q"), std::string::npos) << kind.name;
    }
    EXPECT_EQ(encoder.restore(), "\x1b[?7h\x1b[0m\x1b[0 q\x1b[?25h");
}

// Giving the terminal back undoes only what the frames changed: no cursor-show, which every full repaint already sent.
// Before any frame, and after the terminal was given away, it is the whole restore.
TEST(FrameEncoderTest, GiveBackUndoesOnlyWhatChanged) {
    const TerminalCapabilities xterm = TerminalCapabilities::xtermLike();
    FrameEncoder encoder(xterm);
    EXPECT_EQ(encoder.giveBack(), encoder.restore());

    CellGrid grid = blankGrid(0x00);
    put(grid, 3, 5, "hello", 0x1E);
    grid.cursor = {3, 10};
    encoder.encode(grid);
    EXPECT_EQ(encoder.giveBack(), "\x1b[?7h\x1b[0m\x1b[0 q");

    encoder.invalidate();
    EXPECT_EQ(encoder.giveBack(), encoder.restore());

    for (const Kind& kind : kinds()) {
        FrameEncoder other(kind.capabilities);
        other.encode(grid);
        const std::string bytes = other.giveBack();
        EXPECT_EQ(bytes.rfind(kind.capabilities.autowrapOn, 0), 0U) << kind.name;
        if (!kind.capabilities.cursorVisible.empty()) {
            EXPECT_EQ(bytes.find(kind.capabilities.cursorVisible), std::string::npos) << kind.name;
        }
    }
}

// The normal end leaves a clear screen: giving the terminal back then leaves every cell in the
// terminal's own colours, as the shell finds a cleared terminal, not in the guide's black. A
// screen with something on it (a break's report) is left as it shows.
TEST(FrameEncoderTest, AClearScreenIsGivenBackInTheTerminalsColours) {
    CellGrid cleared = blankGrid(0x0E);  // the last clear: yellow on black
    cleared.cursor = {1, 1};
    CellGrid report = cleared;
    put(report, 1, 1, "Break in line 300", 0x0E);
    report.cursor = {2, 1};
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        FrameEncoder encoder(kind.capabilities);
        CheckingTerminal terminal(kind.capabilities);
        terminal.play(encoder.encode(report));
        terminal.play(encoder.encode(cleared));
        const std::string back = encoder.giveBack();
        terminal.play(back);
        for (int row = 1; row <= screenRows; ++row) {
            for (int column = 1; column <= screenColumns; ++column) {
                ASSERT_TRUE(terminal.inDefaultColours(row, column)) << row << "," << column;
            }
        }
        EXPECT_EQ(terminal.cursor().row, 1);
        EXPECT_EQ(terminal.cursor().column, 1);
        // In a window the lines fill, the cursor stays after the last one: nothing scrolls.
        terminal.play(encoder.notice({"Too", "small"}, 2));
        EXPECT_EQ(terminal.glyphAt(1, 1), U'T');
        EXPECT_EQ(terminal.cursor().row, 2);
        EXPECT_EQ(terminal.cursor().column, 6);
        // Where the clear painted the guide's black, the erase follows the reset.
        if (kind.capabilities.backColourErase && kind.capabilities.colours != Colours::Monochrome) {
            EXPECT_NE(back.find("\x1b[0m\x1b[2J"), std::string::npos);
        }

        FrameEncoder kept(kind.capabilities);
        CheckingTerminal shown(kind.capabilities);
        shown.play(kept.encode(report));
        const std::string reportBack = kept.giveBack();
        EXPECT_EQ(reportBack.find("\x1b[2J"), std::string::npos);
        shown.play(reportBack);
        EXPECT_EQ(shown.differences(report), "");
    }
}

// Text in columns. Without the stops the terminal had, the frames use no tab and change no
// stop (the user's own, as `tabs -4` sets them, stay). Told them, a frame clears the
// terminal's tab stops, sets its own where the rows' text starts again and tabs to them, and
// the next frames use them without setting them again; giving the terminal back sets exactly
// the stops found, across the window, and only once stops were changed. A terminal without
// tab stops is sent none of it.
TEST(FrameEncoderTest, TabStopsOfItsOwnOnlyWhereThoseFoundCanBeGivenBack) {
    CellGrid grid = blankGrid();
    for (int row = 3; row <= 20; ++row) {
        put(grid, row, 1, "Name " + std::to_string(row), 0x0A);
        put(grid, row, 29, "Street " + std::to_string(row * 7), 0x0A);
        put(grid, row, 56, "(212) 555-01" + std::to_string(row), 0x0A);
    }
    grid.cursor = {22, 1};
    const TerminalCapabilities xterm = TerminalCapabilities::xtermLike();
    const auto noTabBytes = [](const std::string& bytes) {
        return bytes.find('\t') == std::string::npos && bytes.find("\x1bH") == std::string::npos &&
               bytes.find("\x1b[3g") == std::string::npos;
    };
    {
        SCOPED_TRACE("no stops found");
        FrameEncoder unknown(xterm);
        CheckingTerminal terminal(xterm);
        const std::string frame = unknown.encode(grid);
        EXPECT_TRUE(noTabBytes(frame));
        terminal.play(frame);
        EXPECT_EQ(terminal.differences(grid), "");
        EXPECT_TRUE(noTabBytes(unknown.giveBack()));
        EXPECT_TRUE(noTabBytes(unknown.restore()));
    }

    FrameEncoder encoder(xterm);
    encoder.setTabStopsFound(stopsEvery8(1400));
    CheckingTerminal terminal(xterm);
    const std::string first = encoder.encode(grid);
    EXPECT_NE(first.find("\x1b[3g"), std::string::npos);
    EXPECT_NE(first.find("\x1bH"), std::string::npos);
    EXPECT_GE(std::count(first.begin(), first.end(), '\t'), 30);
    terminal.play(first);
    EXPECT_EQ(terminal.differences(grid), "");

    for (int row = 3; row <= 20; ++row) put(grid, row, 29, "Avenue " + std::to_string(row), 0x0A);
    const std::string next = encoder.encode(grid);
    EXPECT_NE(next.find('\t'), std::string::npos);
    EXPECT_EQ(next.find("\x1bH"), std::string::npos);
    EXPECT_EQ(next.find("\x1b[3g"), std::string::npos);
    terminal.play(next);
    EXPECT_EQ(terminal.differences(grid), "");

    const std::string back = encoder.giveBack();
    EXPECT_EQ(back.substr(back.size() - firstTabStops.size()), firstTabStops);
    terminal.play(back);
    EXPECT_EQ(terminal.cursor().row, 22);  // the cursor stays where it was
    EXPECT_EQ(terminal.cursor().column, 1);
    for (int stop = 9; stop <= 80; stop += 8) {
        terminal.play("\t");
        EXPECT_EQ(terminal.cursor().column, stop);
    }

    // The stops put back reach across a wider window.
    encoder.setWindowColumns(132);
    const std::string wide = encoder.giveBack();
    EXPECT_EQ(std::count(wide.begin(), wide.end(), 'H'), 16);  // columns 9, 17, ..., 129
    encoder.setWindowColumns(1400);
    const std::string wider = encoder.restore();
    EXPECT_EQ(std::count(wider.begin(), wider.end(), 'H'), 174);  // ..., 1393

    TerminalCapabilities noTabs = xterm;
    noTabs.initialTabs = 0;
    FrameEncoder without(noTabs);
    without.setTabStopsFound(stopsEvery8(80));
    const std::string plain = without.encode(grid);
    EXPECT_TRUE(noTabBytes(plain));
    EXPECT_TRUE(noTabBytes(without.restore()));
    EXPECT_TRUE(noTabBytes(without.giveBack()));
    EXPECT_LT(first.size(), plain.size());
}

// Where the terminal said which tab stops it had, exactly those are given back, in the whole
// restore too; a stop past the window's width cannot be set and is left out.
TEST(FrameEncoderTest, TheTabStopsFoundAreGivenBackExactly) {
    CellGrid grid = blankGrid();
    for (int row = 3; row <= 20; ++row) {
        put(grid, row, 1, "Name", 0x0A);
        put(grid, row, 29, "Street", 0x0A);
    }
    grid.cursor = {22, 1};
    const TerminalCapabilities xterm = TerminalCapabilities::xtermLike();
    FrameEncoder encoder(xterm);
    encoder.setTabStopsFound({5, 9, 13, 40, 200});
    CheckingTerminal terminal(xterm);
    const std::string frame = encoder.encode(grid);
    ASSERT_NE(frame.find("\x1b[3g"), std::string::npos);  // the frame set stops of its own
    terminal.play(frame);
    const std::string stops =
        "\x1b\x37\x1b[3g\r\x1b[4C\x1bH\x1b[4C\x1bH\x1b[4C\x1bH\x1b[27C\x1bH\x1b\x38";
    const std::string back = encoder.giveBack();
    ASSERT_GE(back.size(), stops.size());
    EXPECT_EQ(back.substr(back.size() - stops.size()), stops);
    EXPECT_NE(encoder.restore().find(stops), std::string::npos);
    terminal.play(back);
    for (int stop : {5, 9, 13, 40, 80}) {  // then the last column
        terminal.play("\t");
        EXPECT_EQ(terminal.cursor().column, stop);
    }
}

// A notice replaces the picture; the frame after it repaints everything.
TEST(FrameEncoderTest, NoticeThenFullRepaint) {
    FrameEncoder encoder;
    CheckingTerminal terminal(encoder.capabilities());
    CellGrid grid = blankGrid();
    grid.at(1, 1).character = 'K';
    terminal.play(encoder.encode(grid));
    const std::string notice = encoder.notice({"Too small\x1b"}, 24);
    EXPECT_EQ(partsOf(notice).clears, 1);
    terminal.play(notice);
    EXPECT_EQ(terminal.glyphAt(1, 1), U'T');
    EXPECT_EQ(terminal.glyphAt(1, 10), U'?');
    // What the shell writes after a way out from the notice lands below it.
    EXPECT_EQ(terminal.cursor().row, 2);
    EXPECT_EQ(terminal.cursor().column, 1);
    const std::string repaint = encoder.encode(grid);
    EXPECT_EQ(repaint.rfind(encoder.resetPrefix(), 0), 0u);
    terminal.play(repaint);
    EXPECT_EQ(terminal.differences(grid), "");
}

}  // namespace
}  // namespace kestrova
