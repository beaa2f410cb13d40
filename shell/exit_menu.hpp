// runExitMenu: the confirmation asked before the guide closes, drawn over the main menu, and
// the closing notice. Keeps nothing between calls.
#pragma once

namespace kestrova {

class Runtime;

// Asks in the exit box until the answer is 1 or 2. On 1 shows the closing notice for a moment
// and ends the program with status 0; on 2 leaves a cleared screen with all colours black
// and returns.
void runExitMenu(Runtime& runtime);

}  // namespace kestrova
