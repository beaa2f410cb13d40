// runOnPlatform: one program's run on the platform it is given: the Runtime wired to it, the
// body run, and the one place a run-time error is caught.
#pragma once

#include <string_view>

#include "runtime/runtime.hpp"

namespace kestrova {

// Runs `body` on a Runtime for the platform under the 8-character module name, starting
// where the terminal reports its cursor. A RunTimeError raised anywhere inside is reported by
// reportFatal; a body that returns ends the program as endProgram does. Never returns.
[[noreturn]] void runOnPlatform(Platform platform, std::string_view moduleName,
                                void (*body)(Runtime&));

}  // namespace kestrova
