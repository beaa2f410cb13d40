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

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The current directory, as a host path ("/home/ann/guide").
    virtual std::string currentDirectory() = 0;
    // Opens a host path read-only, never blocking and never following it into anything but
    // a regular file. Each path component is matched without regard to case, the exact
    // spelling first.
    virtual OpenResult openRead(const std::string& hostPath) = 0;
};

}  // namespace kestrova
