// Every listing row of both programs as one constant list: vela's fifteen rows and velb's
// museum row. Data only: the checks that span rows, and every reader of the whole guide's data
// (the data checker, a command line), take the rows from here.
//
// The list lives in museum/ because it is the one folder of the guide that sees every row:
// vela's rows are in listings/, which never includes museum/, and the museum row belongs to
// velb's program here, built on listings/.
#pragma once

#include <array>

#include "listings/catalogue.hpp"
#include "listings/listing_def.hpp"
#include "listings/theater_transport.hpp"
#include "museum/museum_listing.hpp"

namespace kestrova {

inline constexpr std::array<const ListingDef*, 16> allListings{
    &restaurantListing, &parkListing,  &hotelListing,        &nightclubListing,
    &tourListing,       &storeListing, &neighborhoodListing, &arenaListing,
    &landmarkListing,   &zooListing,   &broadwayListing,     &offBroadwayListing,
    &airlineListing,    &railListing,  &busListing,          &museumListing,
};
// Between them the listings use each channel of the system once.
static_assert(channelsUsedOnce(allListings, lowestChannel, highestChannel));

}  // namespace kestrova
