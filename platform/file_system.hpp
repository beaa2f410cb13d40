// FileSystem and InputFile: read-only access to the data files and program files. A failure is
// reported as the kind of refusal the host gave; nothing here raises or knows error numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/refusal.hpp"

namespace kestrova {

// The outcome of one read: the count of bytes (0 at the end of the file), or the refusal.
struct ReadResult {
    std::size_t count = 0;
    std::optional<Refusal> refusal;
};

class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to `size` bytes.
    virtual ReadResult read(std::uint8_t* buffer, std::size_t size) = 0;
};

// The outcome of an open: the file, or why the host refused it.
using OpenResult = std::variant<std::unique_ptr<InputFile>, Refusal>;
// The outcome of looking a program file up: the host path to start, or why there is none.
using ProgramResult = std::variant<std::string, Refusal>;

// A program file to look for: the host directory to look in, and the names an entry of it may
// have, the preferred first ("VELB.EXE", then "VELB").
struct ProgramLookup {
    std::string directory;
    std::vector<std::string> names;
    bool operator==(const ProgramLookup&) const = default;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The current directory, as a host path ("/home/ann/guide"). Program files are looked up
    // in it.
    virtual std::string currentDirectory() = 0;
    // The directory data files are looked up in, as a host path: the current directory unless
    // the file system was told another.
    virtual std::string dataDirectory() { return currentDirectory(); }
    // Opens a host path read-only, never blocking and never following it into anything but
    // a regular file. Each path component is matched without regard to case, the exact
    // spelling first.
    virtual OpenResult openRead(const std::string& hostPath) = 0;
    // Finds the program file of a lookup in one pass over its directory (the directory matched
    // as openRead matches components): each name matched without regard to case, the exact
    // spelling first; the first name whose entry is there (a link to nothing is not). Makes sure it can be
    // started: opened read-only and closed again, a regular file the host may execute. Returns
    // the host path found, or the refusal met. Reads nothing of it. A file system without
    // program files finds none.
    virtual ProgramResult findProgram(const ProgramLookup& lookup) {
        (void)lookup;
        return Refusal::NotFound;
    }
};

}  // namespace kestrova
