// Every listing row of vela, as one constant list for the checks that span rows. Data only.
#pragma once

#include <array>

#include "listings/catalogue.hpp"
#include "listings/listing_def.hpp"
#include "listings/theater_transport.hpp"

namespace kestrova {

inline constexpr std::array<const ListingDef*, 15> velaListings{
    &restaurantListing, &parkListing,         &hotelListing,   &nightclubListing, &tourListing,
    &storeListing,      &neighborhoodListing, &arenaListing,   &landmarkListing,  &zooListing,
    &broadwayListing,   &offBroadwayListing,  &airlineListing, &railListing,      &busListing,
};
// No two listings of vela share a channel; with the museum row they use each of 1 to 51 once
// (checked beside that row).
static_assert(channelsDistinct(velaListings, lowestChannel, highestChannel));

}  // namespace kestrova
