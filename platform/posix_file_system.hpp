// PosixFileSystem: data and program files on a POSIX file system: read-only, close-on-exec
// opens that never block and refuse anything but a regular file, names matched without regard
// to case, and the host's failures as kinds of refusal. Never writes, creates or locks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_system.hpp"

namespace kestrova {

// The environment variable that names the folder the guide's programs read their data files
// from, when it is not their current directory (the launcher's --data). Program files are
// still looked up in the current directory.
inline constexpr std::string_view dataDirectoryVariable = "KESTROVA_DATA_DIR";

class PosixFileSystem : public FileSystem {
public:
    // Data files in the current directory, or in `dataDirectory` when one is given (a host
    // path, absolute or from the current directory).
    explicit PosixFileSystem(std::optional<std::string> dataDirectory = std::nullopt)
        : dataDirectory_(std::move(dataDirectory)) {}

    // The process's current directory; "." when the host cannot name it (it was removed).
    std::string currentDirectory() override;
    std::string dataDirectory() override;
    OpenResult openRead(const std::string& hostPath) override;
    ProgramResult findProgram(const ProgramLookup& lookup) override;

private:
    std::optional<std::string> dataDirectory_;
};

}  // namespace kestrova
