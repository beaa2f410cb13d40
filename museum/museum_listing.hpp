// The museum listing, the one row of velb. Data only; the museum program's flow shows it.
#pragma once

#include "listings/all_listings.hpp"
#include "listings/listing_def.hpp"

namespace kestrova {

inline constexpr ListingDef museumListing{
    .banner = "********************* MUSEUMS *********************",
    .hasHeader = true,
    .kindLabel = "Museum",
    .addressColumn = 28,
    .phoneColumn = 56,
    .lineForm = LineForm::NameAddressPhone,
    .nameFile = "MUSEUM.DAT",
    .addressFile = "MUSEUMAD.DAT",
    .phoneFile = "MUSEUMFO.DAT",
    .noteFile = "MUSENOTE.DAT",
    .channels = {10, 11, 12, 13},
    .recordCount = 53,
    .readPlan = eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note},
                               {12, 8, 10, 10, 10, 3}),
    .pagePlan = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5},
    .firstPagePrompt = FirstPagePrompt::PromptLine,
    .firstPageSetup = FirstPageSetup::FullSetup,
    .loadPoint = LoadPoint::AfterFrame,
};
static_assert(validRow(museumListing));

// Every listing of both programs, museum included: between them they use each channel of the
// system once.
inline constexpr auto systemListings = [] {
    std::array<const ListingDef*, velaListings.size() + 1> rows{};
    for (std::size_t i = 0; i < velaListings.size(); ++i) rows[i] = velaListings[i];
    rows.back() = &museumListing;
    return rows;
}();
static_assert(channelsUsedOnce(systemListings, lowestChannel, highestChannel));

}  // namespace kestrova
