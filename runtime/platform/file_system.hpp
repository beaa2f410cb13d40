// FileSystem and InputFile: read-only access to the data files and program files. Host
// failures arrive here already turned into run-time error numbers; nothing here raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace kestrova {

class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to `size` bytes. Returns the count (0 at the end of the file), or a negative
    // run-time error number (-57 for a read error, -70, -75, ...).
    virtual long read(std::uint8_t* buffer, std::size_t size) = 0;
};

// The outcome of an open: the file, or the run-time error number of the failure.
using OpenResult = std::variant<std::unique_ptr<InputFile>, int>;
// The outcome of looking a program file up: the host path to start, or the run-time error
// number of the failure.
using ProgramResult = std::variant<std::string, int>;

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The current directory, as a host path ("/home/ann/guide").
    virtual std::string currentDirectory() = 0;
    // Opens a host path read-only, never blocking and never following it into anything but
    // a regular file. Each path component is matched without regard to case, the exact
    // spelling first.
    virtual OpenResult openRead(const std::string& hostPath) = 0;
    // Finds the program file at a host path (each component matched as openRead matches it)
    // and makes sure it can be started: opened read-only and closed again, a regular file the
    // host may execute. Returns the host path found, or 53 (missing), 75 (not a regular
    // executable file, or access refused) or 67 (no file handle free). Reads nothing of it.
    // A file system without program files finds none.
    virtual ProgramResult findProgram(const std::string& hostPath) {
        (void)hostPath;
        return 53;
    }
};

}  // namespace kestrova
