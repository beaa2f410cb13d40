// The start of the guide from the launcher, on the data of any directory. The guide's two
// programs look each other up in their current directory, the guide's own folder, and read
// their data files from the folder the environment names (dataDirectoryVariable), which the
// launcher sets to the data directory. Nothing is made for it, so nothing can be left behind;
// nothing in the data directory is changed, and its own programs, if it holds any, are never
// run.
#pragma once

#include <string>

namespace kestrova {

// The status of a launcher that could not start the guide.
inline constexpr int guideNotStarted = 1;

// Starts the guide in place of this process, in its own folder, on the data directory's files.
// Returns only when the guide cannot be started, after saying why on standard error, with
// guideNotStarted.
int startGuide(const std::string& guideDirectory, const std::string& dataDirectory);

}  // namespace kestrova
