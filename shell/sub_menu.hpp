// SubMenuDef and runSubMenu: every menu drawn as a box over the main menu, one procedure
// applied to constant rows (the theatre and transport menus in theater_transport_menus.hpp, the
// exit box in exit_menu.cpp). Holds no state between calls and never catches a run-time error.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "shell/fixed_text.hpp"
#include "shell/menu_action.hpp"
#include "terminal/pc_colour.hpp"

namespace kestrova {

class Runtime;

// One number a box menu accepts besides the one that leaves it, and what it starts.
struct SubMenuChoice {
    int number = 0;
    MenuAction action = {};
};

// A line printed between the box and the prompt, in its own foreground on the box background.
struct MenuHint {
    int row = 0;
    int column = 0;
    PcColour foreground = PcColour::Black;
    std::string_view text = {};
};

// How the screen is left when the menu returns.
enum class MenuLeaving {
    BlackThenClear,  // all colours set to black, then the screen cleared in them
    ClearThenBlack,  // the screen cleared in the box colours, then all colours set to black
};

// One box menu. The defaults are the sub-menus' look: light red on blue, the hint
// "0 = Main Menu" in yellow, the prompt in bright white, 0 leaving. The prompt stands on the row
// below the last box line, at boxColumn.
struct SubMenuDef {
    PcColour boxForeground = PcColour::LightRed;
    PcColour boxBackground = PcColour::Blue;
    std::span<const std::string_view> boxLines = {};
    int boxTop = 1;
    int boxColumn = 1;
    std::optional<MenuHint> hint = MenuHint{22, 2, PcColour::Yellow, "0 = Main Menu"};
    // none: the prompt keeps the box colours
    std::optional<PcColour> promptForeground = PcColour::BrightWhite;
    std::string_view promptText = {};
    int leaveNumber = 0;  // the answer that returns at once
    std::span<const SubMenuChoice> choices = {};
    MenuLeaving leaving = MenuLeaving::BlackThenClear;

    constexpr int promptRow() const { return boxTop + static_cast<int>(boxLines.size()); }
};

// Whether a row draws a box of one width inside the screen, with its prompt above the hint's
// row (or on the screen when there is no hint), and accepts distinct numbers other than the one
// that leaves.
constexpr bool validSubMenu(const SubMenuDef& def) {
    if (!linesOfOneWidth(def.boxLines)) return false;
    const int promptLimit = def.hint ? def.hint->row : screenRows + 1;
    if (def.boxTop < 1 || def.promptRow() >= promptLimit) return false;
    if (def.boxColumn < 1 ||
        def.boxColumn + static_cast<int>(def.boxLines.front().size()) - 1 > screenColumns)
        return false;
    for (std::size_t i = 0; i < def.choices.size(); ++i) {
        if (def.choices[i].number == def.leaveNumber) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (def.choices[i].number == def.choices[j].number) return false;
    }
    return !def.choices.empty();
}

// Draws the box over what the screen shows, then the hint, and reads a number: leaveNumber
// leaves, a choice runs and then leaves, any other number draws the box again in place. Leaves
// the screen cleared and all colours black, in the order the row's leaving names.
void runSubMenu(Runtime& runtime, const SubMenuDef& def);

}  // namespace kestrova
