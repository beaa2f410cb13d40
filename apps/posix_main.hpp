// runPosixProgram: a program's start on a POSIX host: the console, the file system and the
// process chosen as the platform of one run.
#pragma once

#include <string_view>

namespace kestrova {

class Runtime;

// Runs `body` on the POSIX platform of this process under the 8-character module name (see
// runOnPlatform). Never returns.
[[noreturn]] int runPosixProgram(int argc, char** argv, std::string_view moduleName,
                                 void (*body)(Runtime&));

}  // namespace kestrova
