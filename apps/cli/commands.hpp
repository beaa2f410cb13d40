// The command lines of the launcher `kestrova` and of the data checker `velcheck`, one program
// file started under either name: their tables, the data directory, the commands list, show,
// search and check, and the start of the guide. Reads data files only; never writes, creates or
// deletes one.
#pragma once

#include "apps/cli/command_line.hpp"

namespace kestrova {

// The command lines, as the parser and the help read them.
extern const ProgramDef kestrovaProgram;
extern const ProgramDef velcheckProgram;

// The program the file was started as, by the last part of argv[0]: velcheck under that name,
// kestrova under any other.
int runAsStarted(int argc, char** argv);

}  // namespace kestrova
