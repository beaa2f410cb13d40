// MenuAction and the one dispatch of the menus: what a number typed at the main menu or at a
// box menu starts, and the procedure that finds the entry of that number and starts it. Never
// catches a run-time error: what an action starts ends the program from inside when it fails.
#pragma once

#include <string_view>
#include <variant>

#include "listings/listing_def.hpp"

namespace kestrova {

class Runtime;
struct SubMenuDef;

// A program file a menu hands over to, by runProgram.
struct ProgramFile {
    std::string_view name;
};

// What a menu entry starts: a listing row, a box menu, the hand-off to the other program, or a
// procedure of its own (the airports page, the exit menu, closing the guide).
using MenuAction =
    std::variant<const ListingDef*, const SubMenuDef*, ProgramFile, void (*)(Runtime&)>;

// Starts what the action names, and returns when that returns.
void runMenuAction(Runtime& runtime, const MenuAction& action);

// Starts the action of the first of the entries whose number the answer equals exactly,
// compared in the entries' order, and tells whether one was found. An entry is a row with an
// int `number` and a MenuAction `action`: a main-menu item, or a box menu's choice.
template <typename Entries>
bool runChosenEntry(Runtime& runtime, const Entries& entries, float answer) {
    for (const auto& entry : entries)
        if (answer == static_cast<float>(entry.number)) {
            runMenuAction(runtime, entry.action);
            return true;
        }
    return false;
}

}  // namespace kestrova
