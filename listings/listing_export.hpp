// A listing's records outside the guide's screen: the load through the listing engine's own
// loader (telling which data file stopped it), the records' texts as UTF-8, and the search for
// words over records. Reads only; never writes, creates or deletes a file, and never draws on a
// screen.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "listings/listing_def.hpp"
#include "platform/file_system.hpp"

namespace kestrova {

// The run-time error that would stop the guide while it loads a listing, and the data file it
// is about, as the listing names it ("FOODADD.DAT").
struct LoadFailure {
    int number = 0;
    std::string_view message;
    std::string file;
};

using LoadResult = std::variant<std::vector<ListingRecord>, LoadFailure>;

// Loads every record of a listing as the guide does, on a channel table of its own, and closes
// its files again; the first failure ends the load.
LoadResult loadListing(FileSystem& files, const ListingDef& def);

// A data text as UTF-8: printable ASCII as itself, every other byte as its code page 437 glyph,
// as the guide's screen shows it; no control character is ever written.
std::string glyphsAsUtf8(std::string_view bytes);

// The words of a text, as the search sees them: its runs of letters and digits (A-Z, a-z, 0-9
// and every character above 127, so "Caf\xc3\xa9" is one word), with A-Z as a-z. Everything
// else (blanks, punctuation) only separates words: "Macy's" is "macy" and "s".
std::vector<std::string> searchWords(std::string_view utf8);

// Whether the record holds every phrase (each the words of one search argument) in its name,
// address or note, as shown in UTF-8: the phrase's words, in a row, each at the start of a word
// of the same field ("pier 1" is held by "Pier 17" and "Pier 11, Wall St", not by "Pierrepont
// St", nor by "Pier 86" with a 1 elsewhere). Phone numbers are not searched.
bool holdsEveryPhrase(const ListingRecord& record,
                      std::span<const std::vector<std::string>> phrases);

}  // namespace kestrova
