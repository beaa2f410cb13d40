// The notice shown instead of the screen while the window is smaller than 80x25: the longest
// wording that fits the window whole, wrapped at blanks over as many rows as it has. Pure.
#pragma once

#include <string>
#include <vector>

namespace kestrova {

// The rows of the notice for a window of `columns` by `rows`, each at most `columns` long and
// at most `rows` of them. Every wording asks for 80 by 25 and says the window's size. Empty
// when not even the shortest wording fits.
std::vector<std::string> sizeNoticeLines(int columns, int rows);
// The notice as the console shows it: sizeNoticeLines and, in the rows left below, the longest
// wording that fits of how to leave (Ctrl+C); the size lines alone where none fits.
std::vector<std::string> noticeLines(int columns, int rows);

}  // namespace kestrova
