// RunTimeError: the one fatal error of the run-time layer, its fixed message table,
// and the call-site address shown in the error report. Never reports or ends anything itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

// The numbers of the errors this system can meet, by name; the messages are in the table.
namespace errorNumber {
inline constexpr int illegalFunctionCall = 5;
inline constexpr int overflow = 6;
inline constexpr int outOfMemory = 7;
inline constexpr int typeMismatch = 13;
inline constexpr int outOfStringSpace = 14;
inline constexpr int badFileNameOrNumber = 52;
inline constexpr int fileNotFound = 53;
inline constexpr int fileAlreadyOpen = 55;
inline constexpr int deviceIoError = 57;
inline constexpr int inputPastEndOfFile = 62;
inline constexpr int badFileName = 64;
inline constexpr int tooManyFiles = 67;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int diskNotReady = 71;
inline constexpr int diskMediaError = 72;
inline constexpr int pathFileAccessError = 75;
inline constexpr int pathNotFound = 76;
}  // namespace errorNumber

struct RunTimeError {
    std::uint8_t number = 0;
    std::string_view message;
    // Identifies the call that raised the error: stable from run to run and build to build
    // (derived from the source file name and line), shown as "XXXX:XXXX".
    std::uint32_t site = 0;
    // The data file the error is about, as the program named it ("HOTELFON.DAT"), and the
    // record a read of it was for (the file's field, from 1; 0 at the open). Empty for an
    // error of no data file. Never part of the report; told after the program has ended.
    std::string file = {};
    int record = 0;
};

// The message of an error number; "Unprintable error" for a number without one.
std::string_view errorMessage(int number);

// The call-site address as printed in the report: two groups of four upper-case hex digits.
std::string formatAddress(std::uint32_t site);

// Where a call was made, filled in by the compiler at the call. Stands in for
// std::source_location, which clang 14 with libstdc++ (the fuzz build) does not provide.
struct CallSite {
    const char* file = "";
    std::uint_least32_t line = 0;
    static constexpr CallSite current(const char* file = __builtin_FILE(),
                                      std::uint_least32_t line = __builtin_LINE()) {
        return CallSite{file, line};
    }
};

// The site value of a call site (file base name and line).
std::uint32_t siteOf(const CallSite& where);
// The same from a file name and line; only the base name counts, so the directory a build
// was made in never changes an address.
std::uint32_t siteOf(std::string_view fileName, std::uint_least32_t line);

// Throws RunTimeError for the number, with the caller's site. Nothing in the guide catches it:
// each program's main hands it to reportFatal.
[[noreturn]] void raiseError(int number, CallSite where = CallSite::current());

}  // namespace kestrova
