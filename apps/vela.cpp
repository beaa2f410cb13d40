// vela: the guide with its title screen, main menu, sub-menus, exit menu and listings.
#include "apps/posix_main.hpp"
#include "shell/main_menu.hpp"

int main(int argc, char** argv) {
    return kestrova::runPosixProgram(argc, argv, "VELA    ", kestrova::runMainMenu);
}
