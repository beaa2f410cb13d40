// The records of listings as plain text, CSV or JSON, for the launcher's show and search. Every
// data text is written as the guide shows it: its code page 437 glyphs in UTF-8. Writes to a
// string only; never touches a file or a terminal.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "listings/listing_def.hpp"
#include "listings/listing_export.hpp"
#include "museum/listing_names.hpp"

namespace kestrova {

enum class ExportFormat { Text, Csv, Json };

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
std::string formatText(std::span<const ListingRecords> listings);

// RFC 4180: the header row listing,name,address,phone,note, then one row per record, each line
// ended by CR LF; a field holding a comma, a double quote or a line end is quoted, its double
// quotes doubled. A field the listing does not have is empty.
std::string formatCsv(std::span<const ListingRecords> listings);

// One JSON array of objects with the keys listing, name, address, phone and note, in that order;
// a key whose field the listing does not have is left out.
std::string formatJson(std::span<const ListingRecords> listings);

std::string formatRecords(ExportFormat format, std::span<const ListingRecords> listings);

}  // namespace kestrova
