// RunTimeError: the one fatal error of the run-time layer, its fixed message table,
// and the call-site address shown in the error report. Never reports or ends anything itself.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace kestrova {

struct RunTimeError {
    std::uint8_t number = 0;
    std::string_view message;
    // Identifies the call that raised the error: stable from run to run and build to build
    // (derived from the source file name and line), shown as "XXXX:XXXX".
    std::uint32_t site = 0;
};

// The message of an error number; "Unprintable error" for a number without one.
std::string_view errorMessage(int number);

// The call-site address as printed in the report: two groups of four upper-case hex digits.
std::string formatAddress(std::uint32_t site);

// The site value of a source location (file base name and line).
std::uint32_t siteOf(const std::source_location& where);

// Throws RunTimeError for the number, with the caller's site. Nothing in the guide catches it:
// each program's main hands it to reportFatal.
[[noreturn]] void raiseError(int number,
                             std::source_location where = std::source_location::current());

}  // namespace kestrova
