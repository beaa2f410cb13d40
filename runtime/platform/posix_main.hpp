// runPosixProgram: a program's start on a POSIX host: the console, the file system and the
// process wired into one Runtime, the body run, and the one place a run-time error is caught.
#pragma once

#include <string_view>

namespace kestrova {

class Runtime;

// Runs `body` on a Runtime for this process under the 8-character module name. A RunTimeError
// raised anywhere inside is reported by reportFatal; a body that returns ends the program as
// endProgram does. Never returns.
[[noreturn]] int runPosixProgram(int argc, char** argv, std::string_view moduleName,
                                 void (*body)(Runtime&));

}  // namespace kestrova
