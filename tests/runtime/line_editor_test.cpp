// The line editor, driven by scripted keys on the test rig: the line each script gives, its
// echo on the screen, insert mode, the bell, a break and the end of the input.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/line_editor.hpp"
#include "runtime/run_time_error.hpp"
#include "tests/support/screen_rows.hpp"
#include "tests/support/test_rig.hpp"

namespace kestrova {
namespace {

using testing::padded;
using testing::ProcessEnded;
using testing::Rig;
using testing::spaces;
using K = KeyKind;

// One step of a script: bytes as redirected input sends them, or one key a terminal names.
struct Step {
    Step(const char* bytes) : text(bytes) {}
    Step(std::string_view bytes) : text(bytes) {}
    Step(KeyKind kind) : key{kind, 0} {}
    Step(Key k) : key(k) {}
    std::string_view text;
    Key key{KeyKind::Byte, 0};
};

void script(Rig& rig, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (!s.text.empty()) rig.keyboard.type(s.text);
        else rig.keyboard.press(s.key);
    }
}

struct EditCase {
    std::string_view name;
    std::vector<Step> steps;  // Enter follows
    std::string line;
    int column;     // of the screen cursor after Enter, on row 1
    int bells = 0;  // frames that rang
};

// A line read at row 1, column 1: the line, its echo (row 1 shows exactly the line), where the
// cursor stays at Enter, and how many keys rang the bell.
TEST(LineEditor, KeyScripts) {
    const std::vector<EditCase> cases = {
        {"overwrite", {"14", K::Home, "7"}, "74", 2},
        {"insert", {"14", K::Home, K::Insert, "7"}, "714", 2},
        {"insert by bytes 11 and 18",
         {"14\x0b\x12"
          "7"},
         "714",
         2},
        {"insert twice is off", {"14", K::Home, K::Insert, K::Insert, "7"}, "74", 2},
        {"backspace", {"145", K::Left, K::Backspace}, "15", 2},
        {"byte 8 at the start deletes under", {"145\x0b\x08"}, "45", 1},
        {"backspace on an empty line", {K::Backspace}, "", 1},
        {"del", {"145", K::Home, K::Delete}, "45", 1},
        {"byte 127 at the end does nothing", {"145\x7f"}, "145", 4},
        {"left stops at the start", {"145", K::Home, K::Left, "9"}, "945", 2},
        {"right at the end types a blank", {"14", K::Right, "5"}, "14 5", 5},
        {"byte 28 at the end types a blank",
         {"14\x1c"
          "5"},
         "14 5",
         5},
        {"right inside", {"14", K::Home, K::Right, "7"}, "17", 3},
        {"byte 29 is left",
         {"14\x1d"
          "7"},
         "17",
         3},
        {"end", {"14", K::Home, K::End, "5"}, "145", 4},
        {"byte 14 is end",
         {"14\x0b\x0e"
          "5"},
         "145",
         4},
        {"word left", {"ab cd", K::CtrlLeft, "X"}, "ab Xd", 5},
        {"word left twice", {"ab  cd", K::CtrlLeft, K::CtrlLeft, "X"}, "Xb  cd", 2},
        {"word left by byte 2", {"ab cd\x02X"}, "ab Xd", 5},
        {"digits are word bytes", {"12.34", K::CtrlLeft, "9"}, "12.94", 5},
        {"glyphs separate words",
         {"a\xe9"
          "b",
          K::CtrlLeft, "X"},
         "a\xe9X",
         4},
        {"word right", {"ab, cd", K::Home, K::CtrlRight, "X"}, "ab, Xd", 6},
        {"word right by byte 6", {"ab cd\x0b\x06X"}, "ab Xd", 5},
        {"word right past the last word",
         {"ab cd", K::Home, K::CtrlRight, K::CtrlRight, "X"},
         "ab cdX",
         7},
        {"ctrl end", {"12345", K::Home, K::Right, K::Right, K::CtrlEnd}, "12", 3},
        {"byte 5 is ctrl end", {"12345\x0b\x1c\x1c\x05"}, "12", 3},
        {"esc", {"123", K::Escape, "4"}, "4", 2},
        {"byte 27 erases",
         {"123\x1b"
          "4"},
         "4",
         2},
        {"byte 21 erases",
         {"123\x15"
          "4"},
         "4",
         2},
        {"tab", {"ab", K::Tab, "c"}, "ab      c", 10},
        {"tab at a multiple of 8 types 8", {"12345678\t"}, "12345678" + spaces(8), 17},
        {"tab overwrites", {"abcdefghij", K::Home, K::Right, K::Tab}, "a" + spaces(7) + "ij", 9},
        {"ignored keys", {"1\n\x14", Key{K::Function, 1}, "4"}, "14", 3},
        {"bells",
         {"1", K::Up, K::Down, K::PageUp, K::PageDown, K::CtrlHome, Key{K::Alt, 'x'}, K::Other,
          "\x07\x0c\x1e\x1f", Key{K::Byte, 0}, "4"},
         "14",
         3,
         12},
        {"control bytes are typed",
         {"\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x80\xdb\xff"},
         "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x80\xdb\xff",
         15},
        {"left ends insert mode", {"14", K::Insert, K::Left, "7"}, "17", 3},
        {"home ends insert mode", {"12", K::Insert, K::Home, "9"}, "92", 2},
        {"esc ends insert mode", {K::Insert, K::Escape, "34", K::Home, "5"}, "54", 2},
        {"del keeps insert mode", {"145", K::Home, K::Insert, K::Delete, "7"}, "745", 2},
        {"backspace keeps insert mode",
         {"145", K::Home, K::Right, K::Insert, K::Backspace, "7"},
         "745",
         2},
        {"tab keeps insert mode", {"12", K::Home, K::Insert, K::Tab}, spaces(8) + "12", 9},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        script(rig, c.steps);
        rig.keyboard.press(K::Enter);
        EXPECT_EQ(LineEditor(rig.runtime).readLine(), c.line);
        EXPECT_EQ(rig.screen().rowText(1), padded(c.line));
        EXPECT_EQ(rig.screen().cursor(), (Position{1, c.column}));
        EXPECT_EQ(rig.terminal.bells, c.bells);
        EXPECT_FALSE(rig.screen().grid().largeCursor);
    }
}

// The larger cursor shows insert mode; each key either ends it or leaves it on.
TEST(LineEditor, InsertModeAfterEachKey) {
    struct Case {
        Key key;
        bool stillOn;
    };
    const Case cases[] = {
        {{K::Left}, false},     {{K::Right}, false},    {{K::Home}, false},
        {{K::End}, false},      {{K::CtrlLeft}, false}, {{K::CtrlRight}, false},
        {{K::CtrlEnd}, false},  {{K::Escape}, false},   {{K::Insert}, false},
        {{K::Backspace}, true}, {{K::Delete}, true},    {{K::Tab}, true},
        {{K::Byte, 'x'}, true}, {{K::Up}, true},        {{K::Function, 1}, true},
        {{K::Byte, 29}, false}, {{K::Byte, 8}, true},   {{K::Byte, 10}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key.kind) * 1000 + c.key.byte);
        Rig rig;
        rig.keyboard.type("abc");
        rig.keyboard.press(K::Left);
        rig.keyboard.press(K::Insert);
        rig.keyboard.press(c.key);
        rig.keyboard.press(K::Enter);
        std::vector<bool> large;
        rig.keyboard.beforeKey = [&] { large.push_back(rig.screen().grid().largeCursor); };
        LineEditor(rig.runtime).readLine();
        ASSERT_EQ(large.size(), 7u);
        EXPECT_TRUE(large[5]);  // after Ins
        EXPECT_EQ(large[6], c.stillOn);
        EXPECT_FALSE(rig.screen().grid().largeCursor);  // Enter ends it
    }
}

TEST(LineEditor, LineHoldsAtMost255Bytes) {
    Rig rig;
    const std::string full(255, 'x');
    rig.keyboard.type(full);
    rig.keyboard.type("y");        // the 256th: bell, dropped
    rig.keyboard.press(K::Right);  // a blank at the end: bell, dropped
    rig.keyboard.press(K::Home);
    rig.keyboard.press(K::Insert);
    rig.keyboard.type("z");  // insert into a full line: bell
    rig.keyboard.press(K::Insert);
    rig.keyboard.type("w");  // overwrite still works
    rig.keyboard.press(K::Enter);
    EXPECT_EQ(LineEditor(rig.runtime).readLine(), "w" + full.substr(1));
    EXPECT_EQ(rig.terminal.bells, 3);
}

// A line that starts near the end of row 24 runs onto the next row, scrolling once; the cursor
// follows the edit position across the row boundary, and Backspace over it blanks what it
// removes without scrolling again.
TEST(LineEditor, LongLineScrollsOnceAndEditsAcrossTheRowBoundary) {
    Rig rig;
    TextScreen& screen = rig.screen();
    screen.locate(23, 1);
    screen.writeBytes("marker");
    screen.locate(24, 75);
    screen.writeBytes("? ");
    rig.keyboard.type("1234567890");
    for (int i = 0; i < 7; ++i) rig.keyboard.press(K::Left);
    rig.keyboard.press(K::End);
    for (int i = 0; i < 7; ++i) rig.keyboard.press(K::Backspace);
    rig.keyboard.type("ab");
    rig.keyboard.press(K::Enter);
    struct Snapshot {
        std::string row23, row24;
        Position cursor;
    };
    std::vector<Snapshot> seen;
    rig.keyboard.beforeKey = [&] {
        seen.push_back({screen.rowText(23), screen.rowText(24), screen.cursor()});
    };

    EXPECT_EQ(LineEditor(rig.runtime).readLine(), "123ab");

    ASSERT_EQ(seen.size(), 28u);
    EXPECT_EQ(seen[10].row23, spaces(74) + "? 1234");
    EXPECT_EQ(seen[10].row24, padded("567890"));
    EXPECT_EQ(seen[10].cursor, (Position{24, 7}));
    EXPECT_EQ(seen[16].cursor, (Position{24, 1}));   // on the '5'
    EXPECT_EQ(seen[17].cursor, (Position{23, 80}));  // on the '4'
    EXPECT_EQ(seen[18].cursor, (Position{24, 7}));
    EXPECT_EQ(seen[24].row24, padded(""));
    EXPECT_EQ(seen[24].cursor, (Position{23, 81}));  // just after the '4' in column 80
    EXPECT_EQ(seen[25].row23, spaces(74) + "? 123 ");
    EXPECT_EQ(seen[25].cursor, (Position{23, 80}));
    EXPECT_EQ(screen.rowText(22), padded("marker"));
    EXPECT_EQ(screen.rowText(23), spaces(74) + "? 123a");
    EXPECT_EQ(screen.rowText(24), padded("b"));
    EXPECT_EQ(screen.cursor(), (Position{24, 2}));
}

// Row 25 does not scroll: a line starting there continues on row 24 and is still edited in
// place on both rows.
TEST(LineEditor, LineStartingOnRow25) {
    Rig rig;
    TextScreen& screen = rig.screen();
    screen.locate(24, 1);
    screen.writeBytes("marker");
    screen.locate(25, 78);
    rig.keyboard.type("12345");
    rig.keyboard.press(K::Home);
    rig.keyboard.type("9");
    rig.keyboard.press(K::End);
    rig.keyboard.press(K::Backspace);
    std::vector<std::string> rows;
    rig.keyboard.beforeKey = [&] {
        rows.push_back(screen.rowText(23) + "|" + screen.rowText(24) + "|" + screen.rowText(25));
    };
    rig.keyboard.press(K::Escape);
    rig.keyboard.press(K::Enter);

    EXPECT_EQ(LineEditor(rig.runtime).readLine(), "");
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[9], padded("marker") + "|" + padded("4") + "|" + spaces(77) + "923");
    EXPECT_EQ(screen.rowText(23), padded("marker"));
    EXPECT_EQ(screen.rowText(24), padded(""));
    EXPECT_EQ(screen.rowText(25), padded(""));
    EXPECT_EQ(screen.cursor(), (Position{25, 78}));
}

TEST(LineEditor, BreakEndsTheProgramAfterTheTypedText) {
    for (const Step& breakKey : {Step{K::Break}, Step{"\x03"}}) {
        Rig rig;
        script(rig, {"12", K::Home, K::Insert, breakKey});
        try {
            LineEditor(rig.runtime).readLine();
            ADD_FAILURE() << "the line editor returned";
        } catch (const ProcessEnded& end) {
            EXPECT_EQ(end.status, 0);
        }
        EXPECT_EQ(rig.screen().rowText(1).substr(0, 9), "12*Break*");
        EXPECT_FALSE(rig.screen().grid().largeCursor);
    }
}

TEST(LineEditor, InputEndingBeforeEnterRaises62) {
    Rig rig;
    script(rig, {"12", K::Insert});
    try {
        LineEditor(rig.runtime).readLine();
        ADD_FAILURE() << "the line editor returned";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number, 62);
    }
    EXPECT_FALSE(rig.screen().grid().largeCursor);
}

}  // namespace
}  // namespace kestrova
