// The menu prompt on the test rig: the prompt written without the fit rule, the line end after
// the answer, and the messages and the new prompt below a rejected answer.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/menu_prompt.hpp"
#include "tests/support/screen_rows.hpp"
#include "tests/support/test_rig.hpp"

namespace kestrova {
namespace {

using testing::padded;
using testing::Rig;
using testing::spaces;
using K = KeyKind;

// The prompt is written byte by byte from the cursor: no fit rule, nothing added after it.
TEST(MenuPrompt, PromptWithoutFitRuleAndEmptyLineIsZero) {
    Rig rig;
    rig.screen().locate(1, 75);
    rig.keyboard.press(K::Enter);
    EXPECT_EQ(rig.runtime.prompt.promptNumber("Choice: "), 0.0f);
    EXPECT_EQ(rig.screen().rowText(1), spaces(74) + "Choice");
    EXPECT_EQ(rig.screen().rowText(2), padded(": "));
    EXPECT_EQ(rig.screen().rowText(3), padded(""));
    EXPECT_EQ(rig.screen().cursor(), (Position{3, 1}));
}

// After a rejected answer at row 21: row 22 empty, row 23 "Redo from start", row 24 the prompt
// again, all in the current colours.
TEST(MenuPrompt, RedoFromStartBelowARejectedAnswer) {
    Rig rig;
    TextScreen& screen = rig.screen();
    screen.setColor(14, 1);
    screen.locate(21, 32);
    rig.keyboard.type("abc\r5\r");
    std::vector<std::string> rows;
    Position cursorAtSecondLine{};
    rig.keyboard.beforeKey = [&] {
        if (rig.keyboard.script.size() != 2) return;
        for (int row = 21; row <= 24; ++row) rows.push_back(screen.rowText(row));
        cursorAtSecondLine = screen.cursor();
    };

    EXPECT_EQ(rig.runtime.prompt.promptNumber("  Make Selection   "), 5.0f);

    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], spaces(31) + padded("  Make Selection   abc").substr(0, 49));
    EXPECT_EQ(rows[1], padded(""));
    EXPECT_EQ(rows[2], padded("Redo from start"));
    EXPECT_EQ(rows[3], padded("  Make Selection   "));
    EXPECT_EQ(cursorAtSecondLine, (Position{24, 20}));
    // The accepted line on row 24 ends with a line end, which scrolls.
    EXPECT_EQ(screen.rowText(22), padded("Redo from start"));
    EXPECT_EQ(screen.rowText(23), padded("  Make Selection   5"));
    EXPECT_EQ(screen.cursor(), (Position{24, 1}));
    for (int column = 1; column <= 15; ++column) EXPECT_EQ(screen.attr(22, column), 0x1E);
    EXPECT_EQ(screen.attr(23, 20), 0x1E);
}

TEST(MenuPrompt, MessagesBeforeRedoFromStart) {
    struct Case {
        std::string_view answer;
        std::vector<std::string_view> rowsBelow;  // from the row under the answer
    };
    const Case cases[] = {
        {"1E39", {"", "Overflow", "Redo from start", "? "}},
        {"1.5%", {"", "Type mismatch", "Redo from start", "? "}},
        {"14abc", {"", "Redo from start", "? "}},
        {"14,1", {"", "Redo from start", "? "}},
        {"1.2.3", {"", "Redo from start", "? "}},
        {"&H1 4", {"", "Redo from start", "? "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Rig rig;
        TextScreen& screen = rig.screen();
        screen.locate(5, 1);
        rig.keyboard.type(c.answer);
        rig.keyboard.type("\r7\r");
        EXPECT_EQ(rig.runtime.prompt.promptNumber("? "), 7.0f);
        EXPECT_EQ(screen.rowText(5), padded("? " + std::string(c.answer)));
        for (std::size_t i = 0; i < c.rowsBelow.size(); ++i) {
            std::string text(c.rowsBelow[i]);
            if (i + 1 == c.rowsBelow.size()) text += "7";  // the prompt again, answered
            EXPECT_EQ(screen.rowText(6 + static_cast<int>(i)), padded(text)) << "row " << 6 + i;
        }
        EXPECT_EQ(screen.cursor(), (Position{6 + static_cast<int>(c.rowsBelow.size()), 1}));
    }
}

// Enter leaves the cursor where it stands in the line; the line end starts from there.
TEST(MenuPrompt, LineEndStartsWhereTheCursorStood) {
    Rig rig;
    rig.keyboard.type("1" + spaces(79) + "2");
    rig.keyboard.press(K::Home);
    rig.keyboard.press(K::Enter);
    EXPECT_EQ(rig.runtime.prompt.promptNumber(""), 12.0f);
    EXPECT_EQ(rig.screen().rowText(2), padded("2"));
    EXPECT_EQ(rig.screen().cursor(), (Position{2, 1}));
}

}  // namespace
}  // namespace kestrova
