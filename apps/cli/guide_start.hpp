// The start of the guide from the launcher, on the data of any directory. The guide's two
// programs look each other and every data file up in their current directory, so a data
// directory other than the guide's own folder is shown to them through a private folder of
// links: to the guide's vela and velb, and to the directory's data files. Nothing in the data
// directory is changed, and its own programs, if it holds any, are never run.
#pragma once

#include <string>

namespace kestrova {

// The status of a launcher that could not start the guide.
inline constexpr int guideNotStarted = 1;

// Starts the guide in place of this process: in its own folder when that is the data
// directory, otherwise in a private folder that a small process of its own removes once the
// guide has ended (the guide replaces this process, and later itself, so no code of the
// launcher runs at its end). Returns only when the guide cannot be started, after saying why on
// standard error, with guideNotStarted.
int startGuide(const std::string& guideDirectory, const std::string& dataDirectory);

}  // namespace kestrova
