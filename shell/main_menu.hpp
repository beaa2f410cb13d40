// runMainMenu: vela from its start to its end: the title screen, the menu box and the item
// table that says what each item's number runs.
#pragma once

#include <string_view>

namespace kestrova {

class Runtime;

// The credit line at row 23, column 28, between the two star lines: 30 characters.
inline constexpr std::string_view creditLine = "   A guide to New York City   ";
static_assert(creditLine.size() == 30);

// Draws the title screen and the main menu, reads a number and runs its item, then draws
// everything again; any other number only draws again. Ends only with the program.
[[noreturn]] void runMainMenu(Runtime& runtime);

}  // namespace kestrova
