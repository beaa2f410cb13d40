// A listing's records outside the guide's screen: the load through the listing engine's own
// loader (telling which data file stopped it), the records' texts as UTF-8, and the word search
// over records. Reads only; never writes, creates or deletes a file, and never draws on a screen.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "listings/listing_def.hpp"
#include "runtime/platform/file_system.hpp"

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

// Whether each word is held by the record's name, address or note (as shown, in UTF-8), without
// regard to the case of the letters A-Z. Phone numbers are not searched.
bool holdsAllWords(const ListingRecord& record, std::span<const std::string> words);

}  // namespace kestrova
