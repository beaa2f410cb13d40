// runMenuAction: each kind of menu action started by the procedure of its kind.
#include "shell/menu_action.hpp"

#include "listings/run_listing.hpp"
#include "runtime/program_end.hpp"
#include "shell/sub_menu.hpp"

namespace kestrova {

void runMenuAction(Runtime& runtime, const MenuAction& action) {
    struct Run {
        Runtime& runtime;
        void operator()(const ListingDef* listing) const { runListing(runtime, *listing); }
        void operator()(const SubMenuDef* subMenu) const { runSubMenu(runtime, *subMenu); }
        void operator()(ProgramFile program) const { runProgram(runtime, program.name); }
        void operator()(void (*procedure)(Runtime&)) const { procedure(runtime); }
    };
    std::visit(Run{runtime}, action);
}

}  // namespace kestrova
