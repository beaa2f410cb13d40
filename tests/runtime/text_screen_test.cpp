// TextScreen: the line-breaking rules, control bytes, colours and range checks, as tables of a
// start cell, an action and the whole expected screen.
#include "runtime/text_screen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/run_time_error.hpp"

namespace kestrova {
namespace {

// The screen a case starts from: row r is filled with the letter 'A' + r - 1 (row 25 is 'Y')
// in the paint attribute; the case then writes in the current attribute. Tests write only
// lower-case letters, digits, blanks and punctuation, so an upper-case cell is an old one.
constexpr std::uint8_t paintAttribute = 0x1E;
constexpr std::uint8_t writeAttribute = 0x4F;  // colours 15 on 4

char paintOf(int row) { return static_cast<char>('A' + row - 1); }
bool isPaint(char c) { return c >= 'A' && c <= 'Y'; }

TextScreen paintedScreen(Position start) {
    TextScreen screen;
    screen.setColor(14, 1);
    for (int row = 1; row <= screenRows; ++row) {
        screen.locate(row, 1);
        for (int column = 1; column <= screenColumns; ++column)
            screen.writeChar(static_cast<std::uint8_t>(paintOf(row)));
    }
    EXPECT_EQ(screen.attr(1, 1), paintAttribute);
    screen.setColor(15, 4);
    screen.setCursor(start);
    return screen;
}

// An 80-column row of `base` with `text` written from `column`.
std::string line(char base, int column = 1, std::string_view text = {}) {
    std::string row(screenColumns, base);
    row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return row;
}
std::string repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

struct ScreenCase {
    std::string name;
    Position start;
    std::function<void(TextScreen&)> act;
    Position cursor;
    // Rows 1-24 as moved up by this many scrolls (blank rows come in at the bottom);
    // 24 means rows 1-24 blanked.
    int scrolls = 0;
    // Rows that differ from the scrolled painting, each 80 characters.
    std::vector<std::pair<int, std::string>> rows = {};
};

void expectScreen(const ScreenCase& c, const TextScreen& screen) {
    for (int row = 1; row <= screenRows; ++row) {
        std::string expected;
        if (row == screenRows) {
            expected = line(paintOf(row));
        } else {
            const int source = row + c.scrolls;
            expected = source <= TextScreen::scrollBottom ? line(paintOf(source)) : line(' ');
        }
        for (const auto& [r, text] : c.rows)
            if (r == row) expected = text;
        ASSERT_EQ(screen.rowText(row), expected) << c.name << ", row " << row;
        for (int column = 1; column <= screenColumns; ++column) {
            const std::uint8_t attribute = isPaint(expected[static_cast<std::size_t>(column - 1)])
                                               ? paintAttribute
                                               : writeAttribute;
            ASSERT_EQ(screen.attr(row, column), attribute)
                << c.name << ", row " << row << ", column " << column;
        }
    }
    EXPECT_EQ(screen.cursor(), c.cursor) << c.name;
}

void runCases(const std::vector<ScreenCase>& cases) {
    for (const auto& c : cases) {
        TextScreen screen = paintedScreen(c.start);
        c.act(screen);
        expectScreen(c, screen);
    }
}

auto print(std::string text, bool endLine = false) {
    return [text = std::move(text), endLine](TextScreen& s) { s.printText(text, endLine); };
}
auto bytes(std::string text) {
    return [text = std::move(text)](TextScreen& s) { s.writeBytes(text); };
}
auto tabTo(int column) {
    return [column](TextScreen& s) { s.tab(column); };
}
auto lineEnd() {
    return [](TextScreen& s) { s.lineEnd(); };
}

TEST(TextScreenTest, FitRuleAndPendingWrap) {
    const std::string x26 = repeat('x', 26);
    runCases({
        {"26 at column 55 fits; the line end leaves no empty row",
         {2, 55},
         print(x26, true),
         {3, 1},
         0,
         {{2, line('B', 55, x26)}}},
        {"26 at column 55 ends in the pending wrap",
         {2, 55},
         print(x26),
         {2, 81},
         0,
         {{2, line('B', 55, x26)}}},
        {"26 at column 56 starts on the next row",
         {2, 56},
         print(x26),
         {3, 27},
         0,
         {{3, line('C', 1, x26)}}},
        {"80 at row 24 then a line end scrolls once",
         {24, 1},
         print(repeat('x', 80), true),
         {24, 1},
         1,
         {{23, repeat('x', 80)}}},
        {"100 at row 24 scrolls once and goes on in row 24",
         {24, 1},
         print(repeat('a', 80) + repeat('b', 20)),
         {24, 21},
         1,
         {{23, repeat('a', 80)}, {24, line(' ', 1, repeat('b', 20))}}},
        {"a long text from column 1 does not move down first",
         {5, 1},
         print(repeat('a', 85)),
         {6, 6},
         0,
         {{5, repeat('a', 80)}, {6, line('F', 1, "aaaaa")}}},
        {"an empty text in the pending wrap does nothing", {5, 81}, print(""), {5, 81}},
        {"an empty text with a line end in the pending wrap ends it once",
         {5, 81},
         print("", true),
         {6, 1}},
        {"a glyph in the pending wrap goes to the next row",
         {5, 80},
         bytes("ab"),
         {6, 2},
         0,
         {{5, line('E', 80, "a")}, {6, line('F', 1, "b")}}},
        {"a text in column 80 that does not fit moves down whole",
         {5, 80},
         print("ab"),
         {6, 3},
         0,
         {{6, line('F', 1, "ab")}}},
    });
}

TEST(TextScreenTest, ScrollingKeepsRow25) {
    runCases({
        {"line end on row 24 scrolls and stays", {24, 5}, lineEnd(), {24, 1}, 1},
        {"line end on row 25 scrolls rows 1-24 and moves to row 24",
         {25, 10},
         lineEnd(),
         {24, 1},
         1},
        {"row 23 steps down without scrolling", {23, 80}, lineEnd(), {24, 1}},
        {"a text that fits is written on row 25",
         {25, 75},
         print("abcdef"),
         {25, 81},
         0,
         {{25, line('Y', 75, "abcdef")}}},
        {"a text that does not fit on row 25 goes to row 24",
         {25, 75},
         print("abcdefg"),
         {24, 8},
         1,
         {{24, line(' ', 1, "abcdefg")}}},
        {"a text filling row 25 wraps to row 24",
         {25, 1},
         print(repeat('a', 83)),
         {24, 4},
         1,
         {{25, repeat('a', 80)}, {24, line(' ', 1, "aaa")}}},
        {"a glyph after column 80 of row 25 wraps to row 24",
         {25, 80},
         bytes("ab"),
         {24, 2},
         1,
         {{25, line('Y', 80, "a")}, {24, line(' ', 1, "b")}}},
    });
}

TEST(TextScreenTest, ControlBytes) {
    runCases({
        {"byte 12 blanks rows 1-24, not row 25",
         {10, 10},
         print("ab\x0c"
               "cd"),
         {1, 3},
         24,
         {{1, line(' ', 1, "cd")}}},
        {"byte 12 from row 25", {25, 1}, bytes("\x0c"), {1, 1}, 24},
        {"byte 11 homes",
         {10, 10},
         bytes("\x0b"
               "a"),
         {1, 2},
         0,
         {{1, line('A', 1, "a")}}},
        {"bytes 10 and 13 each end the line", {5, 3}, bytes("\n\r"), {7, 1}},
        {"byte 7 does not move", {5, 3}, bytes("\a"), {5, 3}},
        {"tab from column 1 writes 8 blanks",
         {5, 1},
         bytes("\t"),
         {5, 9},
         0,
         {{5, line('E', 1, repeat(' ', 8))}}},
        {"tab on a stop writes 8 blanks",
         {5, 9},
         bytes("\t"),
         {5, 17},
         0,
         {{5, line('E', 9, repeat(' ', 8))}}},
        {"tab from column 80 writes one blank",
         {5, 80},
         bytes("\t"),
         {5, 81},
         0,
         {{5, line('E', 80, " ")}}},
        {"tab in the pending wrap wraps first",
         {5, 81},
         bytes("\t"),
         {6, 9},
         0,
         {{6, line('F', 1, repeat(' ', 8))}}},
        {"28 moves right", {5, 10}, bytes("\x1c"), {5, 11}},
        {"28 from column 80 to the next row", {5, 80}, bytes("\x1c"), {6, 1}},
        {"28 stays at column 80 of row 24", {24, 80}, bytes("\x1c"), {24, 80}},
        {"28 stays at column 80 of row 25", {25, 80}, bytes("\x1c"), {25, 80}},
        {"29 moves left", {25, 10}, bytes("\x1d"), {25, 9}},
        {"29 from column 1 to column 80 above", {5, 1}, bytes("\x1d"), {4, 80}},
        {"29 from the pending wrap to column 80", {5, 81}, bytes("\x1d"), {5, 80}},
        {"29 stays at column 1 of row 1", {1, 1}, bytes("\x1d"), {1, 1}},
        {"29 stays at column 1 of row 25", {25, 1}, bytes("\x1d"), {25, 1}},
        {"30 moves up", {5, 7}, bytes("\x1e"), {4, 7}},
        {"30 stays on row 1", {1, 7}, bytes("\x1e"), {1, 7}},
        {"30 stays on row 25", {25, 7}, bytes("\x1e"), {25, 7}},
        {"31 moves down", {5, 7}, bytes("\x1f"), {6, 7}},
        {"31 stays on row 24", {24, 7}, bytes("\x1f"), {24, 7}},
        {"31 stays on row 25", {25, 7}, bytes("\x1f"), {25, 7}},
        {"8, 21, 27 and 127 are glyphs",
         {5, 1},
         print("\x08\x15\x1b\x7f"),
         {5, 5},
         0,
         {{5, line('E', 1, "\x08\x15\x1b\x7f")}}},
    });
}

TEST(TextScreenTest, TabRule) {
    runCases({
        {"tab to 28 at column 28 writes nothing", {5, 28}, tabTo(28), {5, 28}},
        {"tab to 28 at column 29 ends the line and writes 27 blanks",
         {5, 29},
         tabTo(28),
         {6, 28},
         0,
         {{6, line('F', 1, repeat(' ', 27))}}},
        {"tab to 56 in the pending wrap ends the line once",
         {5, 81},
         tabTo(56),
         {6, 56},
         0,
         {{6, line('F', 1, repeat(' ', 55))}}},
        {"tab to 30 at column 10 overwrites 20 cells",
         {5, 10},
         tabTo(30),
         {5, 30},
         0,
         {{5, line('E', 10, repeat(' ', 20))}}},
        {"tab to 0 targets column 1", {5, 1}, tabTo(0), {5, 1}},
        {"tab to 1 targets column 1", {5, 1}, tabTo(1), {5, 1}},
        {"tab to 81 targets column 1", {5, 1}, tabTo(81), {5, 1}},
        {"tab to 81 from column 10 ends the line", {5, 10}, tabTo(81), {6, 1}},
        {"tab to -32768 targets column 1", {5, 2}, tabTo(-32768), {6, 1}},
        {"tab to 32767 targets column 47", {5, 47}, tabTo(32767), {5, 47}},
        {"tab left of the cursor on row 24 scrolls",
         {24, 50},
         tabTo(3),
         {24, 3},
         1,
         {{24, line(' ', 1, "  ")}}},
    });
}

TEST(TextScreenTest, BellsAreCountedUntilTaken) {
    TextScreen screen;
    screen.printText("a\ab\a", false);
    EXPECT_EQ(screen.takeBells(), 2);
    EXPECT_EQ(screen.takeBells(), 0);
    EXPECT_EQ(screen.rowText(1).substr(0, 3), "ab ");
}

// printText's one-piece path must give the cells and cursor of writing byte by byte.
TEST(TextScreenTest, PrintingInOnePieceMatchesByteByByte) {
    const std::vector<std::string> texts = {
        "",
        "a",
        repeat('b', 26),
        repeat('c', 79),
        repeat('d', 80),
        repeat('e', 81),
        repeat('f', 100),
        "tab\there",
        "two\r\nlines",
        "bell\a",
        "\x0c"
        "after",
        "\x1e\x1f\x1c\x1d",
    };
    const std::vector<Position> starts = {{1, 1},   {1, 2},   {2, 55},  {2, 56},  {12, 80},
                                          {12, 81}, {23, 40}, {24, 1},  {24, 80}, {24, 81},
                                          {25, 1},  {25, 56}, {25, 80}, {25, 81}};
    for (const auto& text : texts) {
        for (const Position start : starts) {
            for (const bool endLine : {false, true}) {
                TextScreen fast = paintedScreen(start);
                TextScreen reference = paintedScreen(start);
                fast.printText(text, endLine);
                const int column = reference.cursor().column;
                if (static_cast<int>(text.size()) > pendingWrapColumn - column && column != 1)
                    reference.lineEnd();
                reference.writeBytes(text);
                if (endLine) reference.lineEnd();
                ASSERT_EQ(fast.grid(), reference.grid())
                    << '"' << text << "\" at " << start.row << "," << start.column;
            }
        }
    }
}

struct ColourCase {
    std::string name;
    std::optional<int> foreground, background, border;
    int expectedForeground, expectedBackground, expectedBorder;
    std::uint8_t attribute;
};

TEST(TextScreenTest, ColoursMakeTheAttribute) {
    const std::vector<ColourCase> cases = {
        {"0,14 is black on brown", 0, 14, {}, 0, 14, 0, 0x60},
        {"foreground 20 alone blinks red and keeps the background", 20, {}, {}, 20, 0, 0, 0x84},
        {"background 9 shows as 1", 15, 9, {}, 15, 9, 0, 0x1F},
        {"the highest values", 31, 15, 15, 31, 15, 15, 0xFF},
        {"border alone keeps the attribute", {}, {}, 3, 7, 0, 3, 0x07},
        {"background alone", {}, 2, {}, 7, 2, 0, 0x27},
    };
    for (const auto& c : cases) {
        TextScreen screen;
        screen.setColor(c.foreground, c.background, c.border);
        EXPECT_EQ(screen.foreground(), c.expectedForeground) << c.name;
        EXPECT_EQ(screen.background(), c.expectedBackground) << c.name;
        EXPECT_EQ(screen.border(), c.expectedBorder) << c.name;
        EXPECT_EQ(screen.attribute(), c.attribute) << c.name;
        screen.printText("x", false);
        EXPECT_EQ(screen.attr(1, 1), c.attribute) << c.name;
    }
}

TEST(TextScreenTest, ForegroundAloneKeepsAnEarlierBackground) {
    TextScreen screen;
    screen.setColor(7, 3);
    screen.setColor(20);
    EXPECT_EQ(screen.attribute(), 0xB4);
}

TEST(TextScreenTest, RangeErrorsRaise5AndChangeNothing) {
    const std::vector<std::pair<std::string, std::function<void(TextScreen&)>>> calls = {
        {"foreground 32", [](TextScreen& s) { s.setColor(32); }},
        {"foreground -1", [](TextScreen& s) { s.setColor(-1); }},
        {"foreground 256", [](TextScreen& s) { s.setColor(256); }},
        {"background 16", [](TextScreen& s) { s.setColor(1, 16); }},
        {"border 16", [](TextScreen& s) { s.setColor(1, 2, 16); }},
        {"no colour", [](TextScreen& s) { s.setColor(std::nullopt); }},
        {"row 0", [](TextScreen& s) { s.locate(0, 1); }},
        {"row 26", [](TextScreen& s) { s.locate(26); }},
        {"row 256", [](TextScreen& s) { s.locate(256); }},
        {"column 81", [](TextScreen& s) { s.locate(std::nullopt, 81); }},
        {"column 0 with a good row", [](TextScreen& s) { s.locate(3, 0); }},
        {"column 81 with a good row", [](TextScreen& s) { s.locate(3, 81); }},
    };
    for (const auto& [name, call] : calls) {
        TextScreen screen = paintedScreen({5, 81});
        const TextScreen before = screen;
        try {
            call(screen);
            ADD_FAILURE() << name << ": no error";
        } catch (const RunTimeError& e) {
            EXPECT_EQ(e.number, 5) << name;
            EXPECT_EQ(e.message, "Illegal function call") << name;
        }
        EXPECT_EQ(screen.grid(), before.grid()) << name;
        EXPECT_EQ(screen.foreground(), before.foreground()) << name;
        EXPECT_EQ(screen.background(), before.background()) << name;
        EXPECT_EQ(screen.border(), before.border()) << name;
        EXPECT_EQ(screen.attribute(), before.attribute()) << name;
    }
}

TEST(TextScreenTest, LocateKeepsAnOmittedCoordinateUntested) {
    TextScreen screen;
    screen.setCursor({5, 81});
    screen.locate(7);
    EXPECT_EQ(screen.cursor(), (Position{7, 81}));
    screen.locate(std::nullopt, 12);
    EXPECT_EQ(screen.cursor(), (Position{7, 12}));
    screen.locate(25, 80);
    EXPECT_EQ(screen.cursor(), (Position{25, 80}));
    screen.locate(std::nullopt, std::nullopt);
    EXPECT_EQ(screen.cursor(), (Position{25, 80}));
}

TEST(TextScreenTest, ClearUsesTheCurrentColours) {
    for (const auto& [foreground, background, attribute] :
         std::vector<std::tuple<int, int, std::uint8_t>>{{0, 0, 0x00}, {7, 0, 0x07}}) {
        TextScreen screen = paintedScreen({12, 30});
        screen.setColor(foreground, background, 0);
        screen.clear();
        for (int row = 1; row <= screenRows; ++row) {
            ASSERT_EQ(screen.rowText(row), line(' ')) << row;
            for (int column = 1; column <= screenColumns; ++column)
                ASSERT_EQ(screen.attr(row, column), attribute) << row << "," << column;
        }
        EXPECT_EQ(screen.cursor(), (Position{1, 1}));
        EXPECT_EQ(screen.foreground(), foreground);
        EXPECT_EQ(screen.background(), background);
    }
}

TEST(TextScreenTest, TextModeAlreadyInForceChangesNothing) {
    TextScreen screen = paintedScreen({12, 30});
    const TextScreen before = screen;
    screen.setTextMode();
    screen.setTextMode(1);
    screen.setTextMode(-3);
    EXPECT_EQ(screen.grid(), before.grid());
    EXPECT_EQ(screen.attribute(), writeAttribute);
}

TEST(TextScreenTest, ChangingTheTextModeBlanksInWhiteOnBlack) {
    TextScreen screen = paintedScreen({12, 30});
    screen.setColor(15, 4, 2);
    screen.setTextMode(0);
    EXPECT_FALSE(screen.colourOn());
    TextScreen blank;
    EXPECT_EQ(screen.grid(), blank.grid());
    EXPECT_EQ(screen.foreground(), 7);
    EXPECT_EQ(screen.background(), 0);
    EXPECT_EQ(screen.attribute(), 0x07);

    screen.printText("x", false);
    const TextScreen colourOff = screen;
    screen.setTextMode(0);
    EXPECT_EQ(screen.grid(), colourOff.grid());
    screen.setTextMode();
    EXPECT_TRUE(screen.colourOn());
    EXPECT_EQ(screen.grid(), blank.grid());
}

TEST(TextScreenTest, CursorFromTheTerminal) {
    TextScreen screen;
    screen.takeCursorAtStart({25, 10});
    EXPECT_EQ(screen.cursor(), (Position{24, 10}));
    screen.takeCursorAtStart({24, 80});
    EXPECT_EQ(screen.cursor(), (Position{24, 80}));
    screen.setCursor({25, 10});
    EXPECT_EQ(screen.cursor(), (Position{25, 10}));
    // A terminal larger than the screen may report a place outside it.
    screen.setCursor({40, 120});
    EXPECT_EQ(screen.cursor(), (Position{25, 81}));
    screen.takeCursorAtStart({0, -4});
    EXPECT_EQ(screen.cursor(), (Position{1, 1}));
}

}  // namespace
}  // namespace kestrova
