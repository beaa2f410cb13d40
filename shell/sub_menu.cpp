// runSubMenu: the one procedure behind every SubMenuDef. Never catches a run-time error: a
// listing that fails ends the program from inside.
#include "shell/sub_menu.hpp"

#include "runtime/runtime.hpp"
#include "runtime/screen_colours.hpp"

namespace kestrova {
namespace {

// The box, the hint and the prompt, and the number typed there.
float ask(Runtime& runtime, const SubMenuDef& def) {
    TextScreen& screen = runtime.screen;
    setColours(screen, def.boxForeground, def.boxBackground);
    printBox(screen, def.boxLines, def.boxTop, def.boxColumn);
    if (def.hint) {
        screen.locate(def.hint->row, def.hint->column);
        setColours(screen, def.hint->foreground);
        screen.printText(def.hint->text, true);
    }
    if (def.promptForeground) setColours(screen, *def.promptForeground);
    screen.locate(def.promptRow(), def.boxColumn);
    return runtime.prompt.promptNumber(def.promptText);
}

void leave(TextScreen& screen, MenuLeaving leaving) {
    switch (leaving) {
    case MenuLeaving::BlackThenClear:
        setAllBlack(screen);
        screen.clear();
        break;
    case MenuLeaving::ClearThenBlack:
        screen.clear();
        setAllBlack(screen);
        break;
    }
}

}  // namespace

void runSubMenu(Runtime& runtime, const SubMenuDef& def) {
    for (;;) {
        const float value = ask(runtime, def);
        if (value == static_cast<float>(def.leaveNumber)) break;
        if (runChosenEntry(runtime, def.choices, value)) break;
    }
    leave(runtime.screen, def.leaving);
}

}  // namespace kestrova
