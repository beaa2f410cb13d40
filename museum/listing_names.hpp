// The listings as a command line names them: a short name for every listing of both programs,
// and the listings a given name stands for. Data and a lookup; never reads a file.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "listings/catalogue.hpp"
#include "listings/listing_def.hpp"
#include "listings/theater_transport.hpp"
#include "museum/all_listings.hpp"
#include "museum/museum_listing.hpp"

namespace kestrova {

// A listing as the command line names it.
struct NamedListing {
    std::string_view name;
    const ListingDef* def = nullptr;
};

// Every listing of both programs, in the order of the main menu's categories, with the theatre
// and transport listings after them. Lower case letters and hyphens only, so that a name is
// typed as it is shown.
inline constexpr std::array<NamedListing, 16> namedListings{{
    {"restaurants", &restaurantListing},
    {"museums", &museumListing},
    {"parks", &parkListing},
    {"hotels", &hotelListing},
    {"nightclubs", &nightclubListing},
    {"tours", &tourListing},
    {"stores", &storeListing},
    {"neighborhoods", &neighborhoodListing},
    {"arenas", &arenaListing},
    {"landmarks", &landmarkListing},
    {"zoos", &zooListing},
    {"broadway", &broadwayListing},
    {"off-broadway", &offBroadwayListing},
    {"airlines", &airlineListing},
    {"rail", &railListing},
    {"bus", &busListing},
}};

// Whether every listing of the system has exactly one name, and the names differ. Listings are
// told apart by their name files, which no two listings share.
constexpr bool everyListingNamedOnce() {
    if (namedListings.size() != allListings.size()) return false;
    for (const ListingDef* row : allListings) {
        std::size_t uses = 0;
        for (const NamedListing& named : namedListings)
            uses += named.def->nameFile == row->nameFile ? 1 : 0;
        if (uses != 1) return false;
    }
    for (std::size_t i = 0; i < namedListings.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (namedListings[i].name == namedListings[j].name) return false;
    return true;
}
static_assert(everyListingNamedOnce());

// The listings a given name stands for: the one with exactly that name, otherwise every listing
// whose name starts with it (none: an unknown name; more than one: an ambiguous one). Letter
// case does not count.
std::vector<const NamedListing*> listingsNamed(std::string_view given);

}  // namespace kestrova
