// The main menu: the title screen and menu box cell by cell, the numbers that only draw the
// screen again, a non-number asked again below the menu, and the listing each item starts.
#include <gtest/gtest.h>

#include <string>

#include "shell/main_menu.hpp"
#include "tests/shell/shell_fixture.hpp"

namespace kestrova::testing {
namespace {

TEST(MainMenu, TitleScreenAndMenuBoxCellByCell) {
    ShellRig r;
    const Outcome outcome = r.run(runMainMenu);

    EXPECT_EQ(outcome.error, 62);  // the input ends at the prompt
    ASSERT_EQ(r.lineStarts.size(), 1u);
    expectScreen(r.lineStarts[0], mainMenuScreen(), "first start");
    EXPECT_EQ(r.terminal.shown, r.lineStarts[0].grid());  // presented before the first key
}

// Each pass clears in the colours current at its start: an unassigned number sets 7 on 0, so
// the screen is drawn again on black although the prompt left 15 on 4.
TEST(MainMenu, UnassignedNumbersDrawTheSameScreenAgain) {
    for (std::string_view answer : {"0", "15", "-1", "2.5", "", "14.5"}) {
        SCOPED_TRACE(std::string("answer '") + std::string(answer) + "'");
        ShellRig r;
        r.answer(answer);
        r.answer("99");
        r.run(runMainMenu);
        ASSERT_EQ(r.lineStarts.size(), 3u);
        expectScreen(r.lineStarts[1], mainMenuScreen(), "after the answer");
        expectScreen(r.lineStarts[2], mainMenuScreen(), "after 99");
        EXPECT_TRUE(r.files.opened.empty());
    }
}

TEST(MainMenu, NotANumberIsAskedAgainBelowTheMenu) {
    ShellRig r;
    r.answers({"abc", "5"});
    const Outcome outcome = r.run(runMainMenu);

    ASSERT_GE(r.lineStarts.size(), 2u);
    ExpectedScreen redo = mainMenuScreen();
    redo.paint(21, 51, "abc", attr(15, 4))
        .paint(23, 1, "Redo from start", attr(15, 4))
        .paint(24, 1, "  Make Selection   ", attr(15, 4))
        .cursorAt(24, 20);
    expectScreen(r.lineStarts[1], redo, "after abc");

    // 5 given at the repeated prompt starts the hotels listing: with no data files it ends on
    // the missing name file, the hotel banner on row 2.
    EXPECT_EQ(outcome.error, 53);
    ASSERT_FALSE(r.files.opened.empty());
    EXPECT_EQ(r.files.opened.front(), "/guide/HOTEL.DAT");
    EXPECT_NE(r.screen().rowText(2).find(" HOTELS "), std::string::npos);
}

// Every listing item starts its own listing: the first file it opens is its name file, after
// its banner is on the screen. No data files exist, so each ends with 53.
TEST(MainMenu, EachListingItemStartsItsListing) {
    struct Case {
        std::string_view answer, nameFile, bannerWord;
    };
    const Case cases[] = {
        {"2", "FOOD.DAT", " RESTAURANTS "},   {"4", "PARK.DAT", " PARKS AND BEACHES "},
        {"5", "HOTEL.DAT", " HOTELS "},       {"6", "CLUB.DAT", " NIGHTCLUBS "},
        {"7", "TOUR.DAT", " SIGHTSEEING "},   {"8", "STORE.DAT", " NOTABLE STORES "},
        {"9", "HOOD.DAT", " NEIGHBORHOODS "}, {"11", "SPORT.DAT", " SPORTS ARENAS "},
        {"12", "SITE.DAT", " LANDMARKS "},    {"13", "ZOO.DAT", " ZOOS AND AQUARIUMS "},
        {"5.0", "HOTEL.DAT", " HOTELS "},     {"&H0D", "ZOO.DAT", " ZOOS AND AQUARIUMS "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer ") + std::string(c.answer));
        ShellRig r;
        r.answer(c.answer);
        EXPECT_EQ(r.run(runMainMenu).error, 53);
        ASSERT_EQ(r.files.opened.size(), 1u);
        EXPECT_EQ(r.files.opened.front(), "/guide/" + std::string(c.nameFile));
        EXPECT_NE(r.screen().rowText(2).find(c.bannerWord), std::string::npos);
        EXPECT_EQ(r.lineStarts.size(), 1u);  // the listing started straight from the prompt
    }
}

}  // namespace
}  // namespace kestrova::testing
