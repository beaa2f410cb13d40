// The museum listing, the one row of velb. Data only; velb's program (museum/museum_program)
// shows it, and listings/all_listings.hpp lists it with every other row.
#pragma once

#include "listings/listing_def.hpp"

namespace kestrova {

inline constexpr ListingDef museumListing{
    .banner = "********************* MUSEUMS *********************",
    .kindLabel = "Museum",
    .nameFile = "MUSEUM.DAT",
    .addressFile = "MUSEUMAD.DAT",
    .phoneFile = "MUSEUMFO.DAT",
    .noteFile = "MUSENOTE.DAT",
    .channels = {10, 11, 12, 13},
    .recordCount = 53,
    .readPlan = eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note},
                               {12, 8, 10, 10, 10, 3}),
    .pagePlan = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5},
};
static_assert(validRow(museumListing));

}  // namespace kestrova
