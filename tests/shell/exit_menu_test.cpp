// The exit menu: its box over the main menu, the way back on 2, the closing notice and the end
// on 1, other numbers and a non-number asked again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/exit_menu.hpp"
#include "shell/main_menu.hpp"
#include "tests/shell/shell_fixture.hpp"

namespace kestrova::testing {
namespace {

constexpr std::uint8_t boxAttr = attr(14, 6);

// The main menu with 14 typed, and the exit box and its prompt over it.
ExpectedScreen exitBoxScreen() {
    ExpectedScreen s = mainMenuScreen();
    s.paint(21, 51, "14", attr(15, 4));
    const char* const lines[] = {
        "                   EXIT MENU                    ",
        "                                                ",
        " Are you sure that you want to close the guide? ",
        " 1 - YES, I would like to close the guide.      ",
        " 2 - NO, I do not wish to close the guide.      ",
        "                                                ",
    };
    int row = 10;
    for (const char* line : lines) s.paint(row++, 19, line, boxAttr);
    s.paint(16, 19, "                 Make Selection                ", boxAttr).cursorAt(16, 66);
    return s;
}

TEST(ExitMenu, BoxOverTheMainMenu) {
    ShellRig r;
    r.answer("14");
    r.run(runMainMenu);
    ASSERT_EQ(r.lineStarts.size(), 2u);
    expectScreen(r.lineStarts[1], exitBoxScreen(), "exit box");
}

TEST(ExitMenu, TwoReturnsToAFreshMainMenu) {
    ShellRig r;
    r.answers({"14", "2"});
    r.run(runMainMenu);
    ASSERT_EQ(r.lineStarts.size(), 3u);
    expectScreen(r.lineStarts[2], mainMenuScreen(attr(0, 0)), "back in the main menu");
    EXPECT_TRUE(r.pauses.empty());
}

TEST(ExitMenu, TwoLeavesAClearedScreenInBlack) {
    ShellRig r;
    r.answer("2");
    EXPECT_TRUE(r.run(runExitMenu).returned());
    ExpectedScreen cleared;
    cleared.fill(boxAttr).cursorAt(1, 1);  // cleared in the box colours, then all set to black
    expectScreen(r.screen(), cleared, "after 2");
    EXPECT_EQ(r.screen().foreground(), 0);
    EXPECT_EQ(r.screen().background(), 0);
    EXPECT_EQ(r.screen().border(), 0);
}

// The closing notice stays on a brown screen for a fixed second, then the screen turns black
// and the program ends with status 0.
TEST(ExitMenu, OneShowsTheClosingNoticeAndEndsTheProgram) {
    for (std::string_view answer : {"1", "1.0", "&H1"}) {
        SCOPED_TRACE(std::string("answer ") + std::string(answer));
        ShellRig r;
        r.answers({"14", answer});
        const Outcome outcome = r.run(runMainMenu);

        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(r.host.pauses, std::vector<int>{1000});
        ASSERT_EQ(r.pauses.size(), 1u);
        ExpectedScreen notice;
        notice.fill(boxAttr)
            .paint(1, 1, "Thank you", attr(0, 6))
            .paint(3, 1, "                               The Author.", attr(0, 6))
            .cursorAt(4, 1);
        expectScreen(r.pauses[0], notice, "closing notice");

        ExpectedScreen black;
        black.cursorAt(1, 1);
        expectScreen(r.screen(), black, "at the end");
        EXPECT_EQ(r.terminal.shown, r.screen().grid());
        EXPECT_EQ(r.lineStarts.size(), 2u);
    }
}

// Any other number draws the box again over what is there; the answer typed after the prompt
// stays.
TEST(ExitMenu, OtherNumbersDrawTheBoxAgain) {
    for (std::string_view answer : {"0", "3", "1.5", "", "-2"}) {
        SCOPED_TRACE(std::string("answer '") + std::string(answer) + "'");
        ShellRig r;
        r.answers({"14", answer});
        r.run(runMainMenu);
        ASSERT_EQ(r.lineStarts.size(), 3u);
        ExpectedScreen again = exitBoxScreen();
        again.paint(16, 66, answer, boxAttr);
        expectScreen(r.lineStarts[2], again, "drawn again");
    }
}

TEST(ExitMenu, NotANumberIsAskedAgainBelowTheBox) {
    ShellRig r;
    r.answers({"14", "abc", "2"});
    r.run(runMainMenu);
    ASSERT_EQ(r.lineStarts.size(), 4u);
    ExpectedScreen redo = exitBoxScreen();
    redo.paint(16, 66, "abc", boxAttr)
        .paint(18, 1, "Redo from start", boxAttr)
        .paint(19, 1, "                 Make Selection                ", boxAttr)
        .cursorAt(19, 48);
    expectScreen(r.lineStarts[2], redo, "after abc");
    expectScreen(r.lineStarts[3], mainMenuScreen(attr(0, 0)), "2 given below the box");
}

}  // namespace
}  // namespace kestrova::testing
