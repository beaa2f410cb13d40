// The output formats of the launcher, in one table: the records of listings (show and search)
// and the listings themselves (list) as plain text, CSV or JSON. Every data text is written as
// the guide shows it: its code page 437 glyphs in UTF-8. Writes to a string only; never touches
// a file or a terminal.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "listings/listing_def.hpp"
#include "listings/listing_export.hpp"
#include "listings/listing_names.hpp"

namespace kestrova {

// The records of one listing, in the guide's order, or those of them a search found.
struct ListingRecords {
    const NamedListing* listing = nullptr;
    std::vector<ListingRecord> records;
};

// Text: per listing a heading (its title and its name), an empty line, the listing's column
// header where the guide prints one, and one line per record with the name, address and phone at
// the listing's own columns; each note on its own line, indented by two. No line is longer than
// 80 columns: a field that reaches the next column moves it to a line of its own, and a field
// too long for the rest of the line goes on, at its column, on the lines below. An empty line
// between listings.
std::string recordsAsText(std::span<const ListingRecords> listings);

// RFC 4180: the header row listing,name,address,phone,note, then one row per record, each line
// ended by CR LF; see csvCell. A field the listing does not have is empty.
std::string recordsAsCsv(std::span<const ListingRecords> listings);

// One JSON array of objects with the keys listing, name, address, phone and note, in that order;
// a key whose field the listing does not have is left out.
std::string recordsAsJson(std::span<const ListingRecords> listings);

// The listings with their names, titles, record counts and the guide's words for them
// ("aliases"). Text: a header row NAME TITLE RECORDS ALIASES and a row per listing, the columns
// separated by one tab each (a title holds blanks), the aliases by blanks. CSV: the header
// name,title,records,aliases, the same rows, as recordsAsCsv writes them. JSON: an array of
// objects with those keys, the count a number and the aliases an array.
std::string listingsAsText(std::span<const NamedListing> listings);
std::string listingsAsCsv(std::span<const NamedListing> listings);
std::string listingsAsJson(std::span<const NamedListing> listings);

// One CSV cell: a text that begins with =, +, -, @, a tab or a CR gets a leading ' (a
// spreadsheet would take it for a formula); then a text holding a comma, a double quote or a
// line end is quoted, its double quotes doubled.
std::string csvCell(std::string_view text);

// An output format: its name on the command line and what it writes.
struct OutputFormat {
    std::string_view name;
    std::string (*records)(std::span<const ListingRecords>);
    std::string (*listings)(std::span<const NamedListing>);
};

// Every output format; the first is the default.
inline constexpr std::array<OutputFormat, 3> outputFormats{{
    {"text", recordsAsText, listingsAsText},
    {"csv", recordsAsCsv, listingsAsCsv},
    {"json", recordsAsJson, listingsAsJson},
}};

// The format of that name (exactly), or none.
const OutputFormat* outputFormatNamed(std::string_view name);

}  // namespace kestrova
