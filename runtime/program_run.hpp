// runOnPlatform: one program's run on the platform it is given: the Runtime wired to it, the
// body run, and the one place a run-time error is caught.
#pragma once

#include <string>
#include <string_view>

#include "runtime/run_time_error.hpp"
#include "runtime/runtime.hpp"

namespace kestrova {

// The short name of the listing that reads a data file ("hotels" for "HOTELFON.DAT"), or an
// empty name for a file of no listing.
using ListingOfFile = std::string_view (*)(std::string_view file);

// The line told on standard error after a fatal error about a data file, once the terminal has
// been given back: the program (its module name in lower case), the listing when `listingOf`
// knows it, the message, the file and the record read, and where every problem is listed;
// "vela: hotels: Input past end of file: HOTELFON.DAT, record 46; ...". Empty for an error of
// no data file.
std::string fatalDataNote(std::string_view moduleName, const RunTimeError& error,
                          ListingOfFile listingOf);

// Runs `body` on a Runtime for the platform under the 8-character module name, starting
// where the terminal reports its cursor. A RunTimeError raised anywhere inside is reported by
// reportFatal, with fatalDataNote after it; a body that returns ends the program as endProgram
// does. Never returns.
[[noreturn]] void runOnPlatform(Platform platform, std::string_view moduleName,
                                void (*body)(Runtime&), ListingOfFile listingOf = nullptr);

}  // namespace kestrova
