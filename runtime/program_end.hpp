// The four ends of a program: the normal end, a fatal error, a break, and the hand-off to the
// other program. Each closes every channel and gives the terminal back; none returns.
#pragma once

#include <string_view>

#include "runtime/run_time_error.hpp"

namespace kestrova {

class Runtime;

// Prints the error report (through the screen model when standard output is the terminal,
// else to standard output), closes all channels, performs the error pause (only when both
// standard input and output are the terminal) and ends with the error's number as status.
// A `note` is written to standard error once the terminal has been given back.
[[noreturn]] void reportFatal(Runtime& runtime, const RunTimeError& error,
                              std::string_view note = {});
// The normal end: status 0, no text.
[[noreturn]] void endProgram(Runtime& runtime);
// Ctrl+C at the prompt: "*Break*" at the cursor (to standard output when that is not the
// terminal), the error pause (not while the terminal shows no screen), status 0.
[[noreturn]] void endOnBreak(Runtime& runtime);
// Replaces the running program by the named program file, resolved as a data file name is,
// ".EXE" added when its last part has no extension ("VELB.EXE" finds `velb` in the current
// directory, never on PATH). Raises 64, 68, 53, 75 or 67 while the program is intact, with the
// caller's address; a failed load after that ends the process with a loader message and
// status 255, or status 8 and no text when not even the load could be tried.
[[noreturn]] void runProgram(Runtime& runtime, std::string_view fileName,
                             CallSite where = CallSite::current());

}  // namespace kestrova
