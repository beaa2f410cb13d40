// runOnPlatform: the program's only catch. Every end goes through program_end; nothing here
// writes to the terminal itself.
#include "runtime/program_run.hpp"

#include "runtime/program_end.hpp"
#include "runtime/run_time_error.hpp"

namespace kestrova {

void runOnPlatform(Platform platform, std::string_view moduleName, void (*body)(Runtime&)) {
    Runtime runtime(platform, moduleName);
    // The program starts where the cursor stands: an error report before the first clear
    // appears below what the shell left there.
    runtime.screen.takeCursorAtStart(platform.terminal.cursorPosition().value_or(Position{1, 1}));
    try {
        body(runtime);
    } catch (const RunTimeError& error) {
        reportFatal(runtime, error);
    }
    endProgram(runtime);
}

}  // namespace kestrova
