// runMainMenu, the title screen and the main menu's item table: one table of the items, each
// with its label, its row in the box and its action, which the menus' one dispatch
// (runChosenEntry) starts. Never catches a run-time error.
#include "shell/main_menu.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "kestrova_version.hpp"
#include "listings/catalogue.hpp"
#include "runtime/runtime.hpp"
#include "runtime/screen_colours.hpp"
#include "shell/exit_menu.hpp"
#include "shell/fixed_text.hpp"
#include "shell/menu_action.hpp"
#include "shell/theater_transport_menus.hpp"

namespace kestrova {
namespace {

// One step of the title screen: a colour change, or a text at its position (printed with a
// line end after it) in the colours current at that moment.
struct TitleStep {
    std::optional<PcColour> foreground = std::nullopt;
    std::optional<PcColour> background = std::nullopt;
    int row = 0;  // 0: a colour change alone
    int column = 0;
    std::string_view text = {};
};

constexpr std::string_view titleField = "        Kestrova        ";
static_assert(titleField.size() == 24);
// The version fills columns 36 to 48 of the green bar on row 3, between its two blank parts.
static_assert(titleVersionText.size() == 13);

constexpr std::array<TitleStep, 10> titleScreen{{
    {.foreground = PcColour::Red, .background = PcColour::Green},
    {.foreground = PcColour::Magenta,
     .row = 2,
     .column = 2,
     .text = "* * * * * * * * * * * * * *  "},
    {.row = 2, .column = 55, .text = " * * * * * * * * * * * * *"},
    {.foreground = PcColour::BrightWhite, .row = 2, .column = 31, .text = titleField},
    {.row = 3, .column = 2, .text = "                                  "},
    {.row = 3, .column = 49, .text = "                                "},
    {.row = 3, .column = 36, .text = titleVersionText},
    {.row = 23, .column = 28, .text = creditLine},
    {.foreground = PcColour::Magenta, .row = 23, .column = 2, .text = "* * * * * * * * * * * * * "},
    {.row = 23, .column = 58, .text = " * * * * * * * * * * *"},
}};

// Whether every text of the steps lies inside its row, so that none is moved by the fit rule.
constexpr bool titleStepsFit(std::span<const TitleStep> steps) {
    for (const TitleStep& step : steps)
        if (step.row != 0 && step.column + static_cast<int>(step.text.size()) - 1 > screenColumns)
            return false;
    return true;
}
static_assert(titleStepsFit(titleScreen));

// One item: its number, the row of its label in the box, the label, and what it starts.
struct MainMenuItem {
    int number = 0;
    int row = 0;
    std::string_view label = {};  // 21 characters at the box column
    MenuAction action = {};
};

constexpr int boxColumn = 32;
constexpr PcColour boxForeground = PcColour::BrightWhite;
constexpr PcColour boxBackground = PcColour::Red;
constexpr std::string_view boxHeading = "      MAIN MENU      ";
constexpr std::string_view boxBlankLine = "                     ";
constexpr int headingRow = 4;
constexpr int bottomLineRow = 20;
constexpr int promptRow = 21;
constexpr std::string_view promptText = "  Make Selection   ";

constexpr auto mainMenuItems = std::to_array<MainMenuItem>({
    {1, 6, "  1 - THEATERS       ", &theaterMenu},
    {2, 7, "  2 - RESTAURANTS    ", &restaurantListing},
    {3, 8, "  3 - MUSEUMS        ", ProgramFile{"velb.exe"}},
    {4, 9, "  4 - PARKS/BEACHES  ", &parkListing},
    {5, 10, "  5 - HOTELS         ", &hotelListing},
    {6, 11, "  6 - NIGHTCLUBS     ", &nightclubListing},
    {7, 12, "  7 - SIGHTSEEING    ", &tourListing},
    {8, 13, "  8 - NOTABLE STORES ", &storeListing},
    {9, 14, "  9 - NEIGHBORHOODS  ", &neighborhoodListing},
    {10, 15, " 10 - TRANSPORTATION ", &transportMenu},
    {11, 16, " 11 - SPORTS ARENAS  ", &arenaListing},
    {12, 17, " 12 - LANDMARKS      ", &landmarkListing},
    {13, 18, " 13 - ZOOS/AQUARIUMS ", &zooListing},
    {14, 19, " 14 - QUIT (EXIT)    ", &runExitMenu},
});

// Items numbered from 1 in order, on consecutive rows below the heading and the blank line, the
// last on the row above the box's bottom line, each label as wide as the box.
constexpr bool itemsFillTheBox() {
    int expectedRow = headingRow + 2;
    for (std::size_t i = 0; i < mainMenuItems.size(); ++i) {
        const MainMenuItem& item = mainMenuItems[i];
        if (item.number != static_cast<int>(i) + 1 || item.row != expectedRow++ ||
            item.label.size() != boxHeading.size())
            return false;
    }
    return expectedRow == bottomLineRow && boxBlankLine.size() == boxHeading.size();
}
static_assert(itemsFillTheBox());

void drawTitleScreen(TextScreen& screen) {
    for (const TitleStep& step : titleScreen) {
        if (step.foreground || step.background)
            setColours(screen, step.foreground, step.background);
        if (step.row != 0) printLineAt(screen, step.row, step.column, step.text);
    }
}

void drawMenuBox(TextScreen& screen) {
    setColours(screen, boxForeground, boxBackground);
    printLineAt(screen, headingRow, boxColumn, boxHeading);
    printLineAt(screen, headingRow + 1, boxColumn, boxBlankLine);
    for (const MainMenuItem& item : mainMenuItems)
        printLineAt(screen, item.row, boxColumn, item.label);
    printLineAt(screen, bottomLineRow, boxColumn, boxBlankLine);
}

}  // namespace

void runMainMenu(Runtime& runtime) {
    TextScreen& screen = runtime.screen;
    screen.clear();
    for (;;) {
        screen.setTextMode(1);
        screen.clear();
        drawTitleScreen(screen);
        drawMenuBox(screen);
        screen.locate(promptRow, boxColumn);
        const float choice = runtime.prompt.promptNumber(promptText);
        if (!runChosenEntry(runtime, mainMenuItems, choice))
            setColours(screen, PcColour::White, PcColour::Black);
    }
}

}  // namespace kestrova
