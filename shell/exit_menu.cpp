// runExitMenu: the exit box as a SubMenuDef row, and the closing notice. Never catches a
// run-time error; the end of the program is endProgram's.
#include "shell/exit_menu.hpp"

#include <array>
#include <string_view>

#include "runtime/program_end.hpp"
#include "runtime/runtime.hpp"
#include "runtime/screen_colours.hpp"
#include "shell/sub_menu.hpp"

namespace kestrova {
namespace {

constexpr std::array<std::string_view, 6> exitBoxLines{
    "                   EXIT MENU                    ",
    "                                                ",
    " Are you sure that you want to close the guide? ",
    " 1 - YES, I would like to close the guide.      ",
    " 2 - NO, I do not wish to close the guide.      ",
    "                                                ",
};
static_assert(exitBoxLines.front().size() == 48);
constexpr std::string_view exitPromptText = "                 Make Selection                ";
static_assert(exitPromptText.size() == 47);

// The exit box: yellow on brown.
constexpr PcColour boxForeground = PcColour::Yellow;
constexpr PcColour boxBackground = PcColour::Brown;

// Printed from row 1, column 1, black on brown, the box's brown: the notice is set on background
// 14, Yellow, which shows as Brown.
constexpr PcColour noticeForeground = PcColour::Black;
constexpr PcColour noticeBackground = PcColour::Yellow;
static_assert(shownBackground(noticeBackground) == boxBackground);
constexpr std::array<std::string_view, 3> closingNotice{
    "Thank you",
    "",
    "                               The Author.",
};
// How long the closing notice stays before the screen turns black.
constexpr int noticeHoldMs = 1000;

[[noreturn]] void closeGuide(Runtime& runtime) {
    TextScreen& screen = runtime.screen;
    screen.clear();
    screen.setTextMode();
    runtime.channels.closeAll();
    screen.clear();
    setColours(screen, noticeForeground, noticeBackground);
    for (std::string_view line : closingNotice) screen.printText(line, true);
    runtime.present();
    runtime.host().pauseMs(noticeHoldMs);
    setColours(screen, PcColour::White, PcColour::Black);
    screen.clear();
    endProgram(runtime);
}

constexpr std::array<SubMenuChoice, 1> exitChoices{{
    {1, &closeGuide},
}};

// Yellow on brown, no hint, the prompt in the box colours; 2 declines and leaves the screen
// cleared in the box colours.
constexpr SubMenuDef exitMenu{
    .boxForeground = boxForeground,
    .boxBackground = boxBackground,
    .boxLines = exitBoxLines,
    .boxTop = 10,
    .boxColumn = 19,
    .hint = std::nullopt,
    .promptForeground = std::nullopt,
    .promptText = exitPromptText,
    .leaveNumber = 2,
    .choices = exitChoices,
    .leaving = MenuLeaving::ClearThenBlack,
};
static_assert(validSubMenu(exitMenu));

}  // namespace

void runExitMenu(Runtime& runtime) { runSubMenu(runtime, exitMenu); }

}  // namespace kestrova
