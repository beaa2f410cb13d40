// The four ends of a program: the normal end, a fatal error, a break, and the hand-off to the
// other program. Each closes every channel and gives the terminal back; none returns.
#pragma once

#include <string_view>

#include "runtime/run_time_error.hpp"

namespace kestrova {

class Runtime;

// Prints the error report, closes all channels, performs the error pause (only when both
// standard input and output are the console) and ends with the error's number as status.
[[noreturn]] void reportFatal(Runtime& runtime, const RunTimeError& error);
// The normal end: status 0, no text.
[[noreturn]] void endProgram(Runtime& runtime);
// Ctrl+C at the prompt: "*Break*" at the cursor, the error pause, status 0.
[[noreturn]] void endOnBreak(Runtime& runtime);
// Replaces the running program by the named program file ("VELB.EXE" finds `velb` in the
// current directory). Raises 64, 53, 75 or 67 while the program is intact; a failed load
// after that ends the process with a loader message and status 255 (or 8).
[[noreturn]] void runProgram(Runtime& runtime, std::string_view fileName);

}  // namespace kestrova
