// runSubMenu: the one procedure behind every SubMenuDef. Never catches a run-time error: a
// listing that fails ends the program from inside.
#include "shell/sub_menu.hpp"

#include "runtime/runtime.hpp"

namespace kestrova {
namespace {

constexpr int boxForeground = 12;
constexpr int boxBackground = 1;
constexpr int hintRow = 22;
constexpr int hintColumn = 2;
constexpr int hintForeground = 14;
constexpr std::string_view hintText = "0 = Main Menu";
constexpr int promptForeground = 15;

// The choice whose number the value equals exactly, or none.
const SubMenuChoice* chosen(const SubMenuDef& def, float value) {
    for (const SubMenuChoice& choice : def.choices)
        if (value == static_cast<float>(choice.number)) return &choice;
    return nullptr;
}

void runChoice(Runtime& runtime, const SubMenuChoice& choice) {
    struct Run {
        Runtime& runtime;
        void operator()(const ListingDef* listing) const { runListing(runtime, *listing); }
        void operator()(void (*procedure)(Runtime&)) const { procedure(runtime); }
    };
    std::visit(Run{runtime}, choice.action);
}

}  // namespace

void runSubMenu(Runtime& runtime, const SubMenuDef& def) {
    TextScreen& screen = runtime.screen;
    for (;;) {
        screen.setColor(boxForeground, boxBackground);
        printBox(screen, def.boxLines, def.boxTop, def.boxColumn);
        screen.locate(hintRow, hintColumn);
        screen.setColor(hintForeground);
        screen.printText(hintText, true);
        screen.setColor(promptForeground);
        screen.locate(def.promptRow(), def.boxColumn);
        const float value = runtime.prompt.promptNumber(def.promptText);
        if (value == 0.0f) break;
        if (const SubMenuChoice* choice = chosen(def, value)) {
            runChoice(runtime, *choice);
            break;
        }
    }
    screen.setColor(0, 0, 0);
    screen.clear();
}

}  // namespace kestrova
