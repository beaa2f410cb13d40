// Runtime: one running program's run-time services wired to its platform: the screen model,
// the channel table, the prompt and the key wait. Everything above runtime/ gets one of these.
#pragma once

#include <string_view>

#include "platform/file_system.hpp"
#include "platform/keyboard.hpp"
#include "platform/process_host.hpp"
#include "platform/terminal.hpp"
#include "runtime/data_channel.hpp"
#include "runtime/menu_prompt.hpp"
#include "runtime/pause_key.hpp"
#include "runtime/text_screen.hpp"

namespace kestrova {

struct Platform {
    Terminal& terminal;
    Keyboard& keyboard;
    FileSystem& files;
    ProcessHost& host;
};

class Runtime {
public:
    // moduleName: the 8-character name of the program in error reports ("VELA    ").
    Runtime(Platform platform, std::string_view moduleName);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Sends the model to the terminal: one frame (and any bells). Done before every wait for a
    // key, every timed pause, a child program, a hand-off and the end of the program.
    void present();
    // Presents (unless a key is already there), then blocks for one key.
    Key readKey();

    Terminal& terminal() { return platform_.terminal; }
    Keyboard& keyboard() { return platform_.keyboard; }
    FileSystem& files() { return platform_.files; }
    ProcessHost& host() { return platform_.host; }
    std::string_view moduleName() const { return moduleName_; }

    TextScreen screen;
    DataChannel channels;
    MenuPrompt prompt;
    PauseKey pause;

private:
    Platform platform_;
    std::string_view moduleName_;
};

}  // namespace kestrova
