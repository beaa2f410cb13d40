// The theatre and transport sub-menus: their boxes over the main menu, a non-number asked
// again below them, 0 and other numbers, what each choice starts, and the way back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listings/theater_transport.hpp"
#include "shell/main_menu.hpp"
#include "shell/sub_menu.hpp"
#include "shell/theater_transport_menus.hpp"
#include "tests/listings/listing_fixture.hpp"
#include "tests/shell/shell_fixture.hpp"

namespace kestrova::testing {
namespace {

constexpr std::uint8_t boxAttr = attr(12, 1), hintAttr = attr(14, 1), promptAttr = attr(15, 1);

// What a sub-menu is expected to show, written out as the user sees it.
struct Layout {
    const SubMenuDef* def;
    std::string_view item;  // the main-menu answer that opens it
    int top, column;
    std::vector<std::string_view> lines;
    std::string_view prompt;
    int promptRow;
};

const Layout theater{&theaterMenu,
                     "1",
                     13,
                     21,
                     {"   THEATER MENU   ", "                  ", " 1 - BROADWAY     ",
                      " 2 - OFF-BROADWAY ", "                  "},
                     " Make Selection  ",
                     18};
const Layout transport{&transportMenu,
                       "10",
                       14,
                       45,
                       {" TRANSPORTATION MENU ", "                     ", " 1 - AIRPORTS        ",
                        " 2 - COMMUTER RAIL   ", " 3 - BUS SERVICES    ", "                     "},
                       "   Make Selection   ",
                       20};

// The sub-menu drawn over `under`, its prompt waiting for an answer.
ExpectedScreen subMenuOver(ExpectedScreen under, const Layout& l) {
    int row = l.top;
    for (std::string_view line : l.lines) under.paint(row++, l.column, line, boxAttr);
    under.paint(22, 2, "0 = Main Menu", hintAttr)
        .paint(l.promptRow, l.column, l.prompt, promptAttr)
        .cursorAt(l.promptRow, l.column + static_cast<int>(l.prompt.size()));
    return under;
}

// The main menu with the item's answer typed, and the sub-menu over it.
ExpectedScreen subMenuScreen(const Layout& l) {
    ExpectedScreen menu = mainMenuScreen();
    menu.paint(21, 51, l.item, attr(15, 4));
    return subMenuOver(menu, l);
}

ExpectedScreen blackScreen() {
    ExpectedScreen s;
    s.fill(attr(0, 0)).cursorAt(1, 1);
    return s;
}

TEST(SubMenu, BoxOverTheMainMenu) {
    for (const Layout* l : {&theater, &transport}) {
        SCOPED_TRACE(std::string(l->lines.front()));
        ShellRig r;
        r.answer(l->item);
        r.run(runMainMenu);
        ASSERT_EQ(r.lineStarts.size(), 2u);
        expectScreen(r.lineStarts[1], subMenuScreen(*l), "sub-menu");
    }
}

// A non-number is asked again at column 1 below the prompt, the box left as it is; a choice
// given there still runs.
TEST(SubMenu, NotANumberIsAskedAgainBelowThePrompt) {
    struct Case {
        const Layout* layout;
        int redoRow;
        std::string_view choice, nameFile;
    };
    const Case cases[] = {
        {&theater, 20, "2", "OFFBWAY.DAT"},  // row 19 untouched
        {&transport, 22, "2", "RAIL.DAT"},   // over the hint, the prompt over the stars
    };
    for (const Case& c : cases) {
        const Layout& l = *c.layout;
        SCOPED_TRACE(std::string(l.lines.front()));
        ShellRig r;
        r.answers({l.item, "abc", c.choice});
        const Outcome outcome = r.run(runMainMenu);

        ASSERT_GE(r.lineStarts.size(), 3u);
        ExpectedScreen redo = subMenuScreen(l);
        redo.paint(l.promptRow, l.column + static_cast<int>(l.prompt.size()), "abc", promptAttr)
            .paint(c.redoRow, 1, "Redo from start", promptAttr)
            .paint(c.redoRow + 1, 1, l.prompt, promptAttr)
            .cursorAt(c.redoRow + 1, static_cast<int>(l.prompt.size()) + 1);
        expectScreen(r.lineStarts[2], redo, "after abc");

        EXPECT_EQ(outcome.error, 53);
        ASSERT_FALSE(r.files.opened.empty());
        EXPECT_EQ(r.files.opened.front(), "/guide/" + std::string(c.nameFile));
    }
}

TEST(SubMenu, ZeroOrEmptyLeavesABlackClearedScreen) {
    for (const Layout* l : {&theater, &transport}) {
        for (std::string_view answer : {"0", "", "0.0"}) {
            SCOPED_TRACE(std::string(l->lines.front()) + " answer '" + std::string(answer) + "'");
            ShellRig r;
            r.screen().printText("left from before", true);
            r.answer(answer);
            EXPECT_TRUE(r.run([l](Runtime& rt) { runSubMenu(rt, *l->def); }).returned());
            expectScreen(r.screen(), blackScreen(), "after leaving");
            EXPECT_EQ(r.screen().foreground(), 0);
            EXPECT_EQ(r.screen().background(), 0);
            EXPECT_EQ(r.screen().border(), 0);
            EXPECT_TRUE(r.files.opened.empty());
        }
    }
}

// Any other number draws the sub-menu again over what is there, nothing cleared: the answer
// typed after the prompt stays.
TEST(SubMenu, OtherNumbersDrawTheBoxAgainInPlace) {
    struct Case {
        const Layout* layout;
        std::string_view answer;
    };
    const Case cases[] = {
        {&theater, "3"}, {&theater, "1.5"}, {&transport, "4"}, {&transport, "-1"}, {&theater, "-2"},
    };
    for (const Case& c : cases) {
        const Layout& l = *c.layout;
        SCOPED_TRACE(std::string(l.lines.front()) + " answer " + std::string(c.answer));
        ShellRig r;
        r.answers({l.item, c.answer});
        r.run(runMainMenu);
        ASSERT_EQ(r.lineStarts.size(), 3u);
        ExpectedScreen again = subMenuScreen(l);
        again.paint(l.promptRow, l.column + static_cast<int>(l.prompt.size()), c.answer,
                    promptAttr);
        expectScreen(r.lineStarts[2], again, "drawn again");
        EXPECT_TRUE(r.files.opened.empty());
    }
}

// Each choice starts its own listing; the airline files are opened only after the airports
// page's key wait. No data files exist, so each ends with 53.
TEST(SubMenu, EachChoiceStartsItsListing) {
    struct Case {
        const Layout* layout;
        std::string_view answer, nameFile;
        std::size_t keyWaitsBefore;
    };
    const Case cases[] = {
        {&theater, "1", "BWAY.DAT", 0},   {&theater, "01", "BWAY.DAT", 0},
        {&theater, "1.0", "BWAY.DAT", 0}, {&theater, "2", "OFFBWAY.DAT", 0},
        {&transport, "1", "AIR.DAT", 1},  {&transport, "2", "RAIL.DAT", 0},
        {&transport, "3", "BUS.DAT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout->lines.front()) + " answer " + std::string(c.answer));
        ShellRig r;
        r.answer(c.answer);
        EXPECT_EQ(r.run([&c](Runtime& rt) { runSubMenu(rt, *c.layout->def); }).error, 53);
        ASSERT_EQ(r.files.opened.size(), 1u);
        EXPECT_EQ(r.files.opened.front(), "/guide/" + std::string(c.nameFile));
        EXPECT_EQ(r.keyWaits.size(), c.keyWaitsBefore);
    }
}

// A listing run to its end leads back to a black screen and the freshly drawn main menu, not
// to the sub-menu.
TEST(SubMenu, AfterAListingTheMainMenuIsDrawnAgain) {
    ShellRig r;
    for (FileRole role : {FileRole::Name, FileRole::Phone})
        r.files.files["/guide/" + std::string(railListing.file(role))] =
            dataFile(generatedFields(role, railListing.recordCount));
    r.answers({"10", "2"});
    r.run(runMainMenu);

    EXPECT_EQ(r.keyWaits.size(), railListing.pagePlan.size());
    ASSERT_EQ(r.lineStarts.size(), 3u);  // main menu, sub-menu, main menu
    expectScreen(r.lineStarts[2], mainMenuScreen(attr(0, 0)), "after the listing");
    EXPECT_EQ(r.runtime.channels.openCount(), 0u);
}

}  // namespace
}  // namespace kestrova::testing
