// runExitMenu: the exit box, its prompt and the closing notice. Never catches a run-time
// error; the end of the program is endProgram's.
#include "shell/exit_menu.hpp"

#include <array>
#include <string_view>

#include "runtime/program_end.hpp"
#include "runtime/runtime.hpp"
#include "shell/fixed_text.hpp"

namespace kestrova {
namespace {

constexpr int boxForeground = 14;
constexpr int boxBackground = 6;
constexpr int boxTop = 10;
constexpr int boxColumn = 19;
constexpr std::array<std::string_view, 6> exitBoxLines{
    "                   EXIT MENU                    ",
    "                                                ",
    " Are you sure that you want to close the guide? ",
    " 1 - YES, I would like to close the guide.      ",
    " 2 - NO, I do not wish to close the guide.      ",
    "                                                ",
};
static_assert(linesOfOneWidth(exitBoxLines) && exitBoxLines.front().size() == 48);

constexpr int promptRow = boxTop + static_cast<int>(exitBoxLines.size());
constexpr std::string_view promptText = "                 Make Selection                ";
static_assert(promptText.size() == 47);

// Printed from row 1, column 1, black on brown (background 14 shows as 6).
constexpr int noticeForeground = 0;
constexpr int noticeBackground = 14;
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
    screen.setColor(noticeForeground, noticeBackground);
    for (std::string_view line : closingNotice) screen.printText(line, true);
    runtime.present();
    runtime.host().pauseMs(noticeHoldMs);
    screen.setColor(7, 0);
    screen.clear();
    endProgram(runtime);
}

}  // namespace

void runExitMenu(Runtime& runtime) {
    TextScreen& screen = runtime.screen;
    for (;;) {
        screen.setColor(boxForeground, boxBackground);
        printBox(screen, exitBoxLines, boxTop, boxColumn);
        screen.locate(promptRow, boxColumn);
        const float choice = runtime.prompt.promptNumber(promptText);
        if (choice == 1.0f) closeGuide(runtime);
        if (choice == 2.0f) {
            screen.clear();
            screen.setColor(0, 0, 0);
            return;
        }
    }
}

}  // namespace kestrova
