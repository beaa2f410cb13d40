// loadRecords: the load of a listing, shared by the listing engine and by any reader of the
// guide's data that must see the records exactly as the guide shows them. Raises every
// failure of its opens and reads; never draws.
#pragma once

#include <vector>

#include "listings/listing_def.hpp"

namespace kestrova {

class DataChannel;

// Opens every present file of the listing on its channel (name, address, phone, note), all
// before the first read, then performs the read statements of the read plan in order; record k
// gets the k-th field read from each file, and a field whose file is absent stays empty.
// Returns recordCount records. The channels stay open: the caller closes them (closeAll).
// A failed open or read raises its run-time error with the channels opened so far still open.
// `current`, when given, is kept at the role of the file being opened or read, so that after a
// raise it names the file that failed.
std::vector<ListingRecord> loadRecords(DataChannel& channels, const ListingDef& def,
                                       FileRole* current = nullptr);

}  // namespace kestrova
