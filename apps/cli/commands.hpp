// The command lines of the launcher `kestrova` and of the data checker `velcheck`: parsing, the
// data directory, and the commands list, show, search and check, and the start of the guide.
// Reads data files only; never writes, creates or deletes one.
#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// The folder the guide runs in: the build's guide folder for a launcher that runs from the
// build's bin folder, otherwise share/kestrova beside the bin folder the launcher is installed in.
std::string guideDirectory();

// The data checker on a directory: the report on standard output; 0 when nothing is wrong, 1
// when a problem is found, 2 when the directory cannot be read. `program` names the caller in
// the message about a directory.
int checkDataDirectory(const std::string& directory, std::string_view program);

int runKestrova(int argc, char** argv);
int runVelcheck(int argc, char** argv);

}  // namespace kestrova
