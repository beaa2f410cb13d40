// The command lines of the launcher `kestrova` and of the data checker `velcheck`, one program
// file started under either name: their tables, the data directory, the commands list, show,
// search and check, and the start of the guide. Reads data files only; never writes, creates or
// deletes one.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "apps/cli/command_line.hpp"

namespace kestrova {

// The command lines, as the parser and the help read them.
extern const ProgramDef kestrovaProgram;
extern const ProgramDef velcheckProgram;

// The folder the guide runs in: the build's guide folder for a launcher that runs from the
// build's bin folder, otherwise share/kestrova beside the bin folder the launcher is installed in.
std::string guideDirectory();

// The arguments after the program's name; the status to end with.
int runKestrova(std::span<const std::string> arguments);
int runVelcheck(std::span<const std::string> arguments);

// The program the file was started as, by the last part of argv[0]: velcheck under that name,
// kestrova under any other.
int runAsStarted(int argc, char** argv);

}  // namespace kestrova
