// The end of a command: its text on standard output, and a failed write reported as grep
// reports one. Writes standard output and standard error only.
#pragma once

#include <string_view>

namespace kestrova {

// The status of a command whose output could not be written.
inline constexpr int writeErrorStatus = 2;

// Writes the whole text to standard output and returns `status`; when a write fails, says so on
// standard error ("kestrova: write error: No space left on device") and returns
// writeErrorStatus instead. A reader that has gone (a closed pipe, with SIGPIPE ignored; by
// default the signal ends the program at once) is not reported, only the status changes.
int endWithOutput(std::string_view program, std::string_view text, int status);

}  // namespace kestrova
