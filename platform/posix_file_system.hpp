// PosixFileSystem: data and program files on a POSIX file system: read-only, close-on-exec
// opens that never block and refuse anything but a regular file, names matched without regard
// to case, and the host's failures as kinds of refusal. Never writes, creates or locks.
#pragma once

#include <string>

#include "platform/file_system.hpp"

namespace kestrova {

class PosixFileSystem : public FileSystem {
public:
    // The process's current directory; "." when the host cannot name it (it was removed).
    std::string currentDirectory() override;
    OpenResult openRead(const std::string& hostPath) override;
    ProgramResult findProgram(const ProgramLookup& lookup) override;
};

}  // namespace kestrova
