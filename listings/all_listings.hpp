// The registry of every listing of both programs: each row once, with the short name a command
// line gives it, the guide's own words for it and the program that shows it. Data and the checks
// that span rows; every reader of the whole guide's data (the data checker, the launcher, the
// tests) takes the listings from here, and the channel bound is computed from them.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "listings/catalogue.hpp"
#include "listings/listing_def.hpp"
#include "listings/museum_listing.hpp"
#include "listings/theater_transport.hpp"

namespace kestrova {

// The program whose screens show a listing.
enum class GuideProgram { Vela, Velb };

// A listing as the command line names it: its own name, and the words the guide shows for it
// where they are not its name (a title such as AIRPORTS, or a menu item such as THEATERS that
// leads to several listings, each of which then holds that word), separated by blanks.
struct NamedListing {
    std::string_view name;
    const ListingDef* def = nullptr;
    std::string_view guideWords = {};
    GuideProgram program = GuideProgram::Vela;
};

// Every listing of both programs, in the order of the main menu's categories, with the theatre
// and transport listings after them: the order the launcher lists and searches them in. Lower
// case letters and hyphens only, so that a name is typed as it is shown (listings/listing_names.hpp
// holds the rules of names and words, and checks them).
inline constexpr auto namedListings = std::to_array<NamedListing>({
    {"restaurants", &restaurantListing},
    {"museums", &museumListing, {}, GuideProgram::Velb},
    {"parks", &parkListing},
    {"hotels", &hotelListing},
    {"nightclubs", &nightclubListing},
    {"tours", &tourListing, "sightseeing"},
    {"stores", &storeListing},
    {"neighborhoods", &neighborhoodListing},
    {"arenas", &arenaListing},
    {"landmarks", &landmarkListing},
    {"zoos", &zooListing},
    {"broadway", &broadwayListing, "theaters"},
    {"off-broadway", &offBroadwayListing, "theaters"},
    {"airlines", &airlineListing, "airports transportation"},
    {"rail", &railListing, "transportation"},
    {"bus", &busListing, "transportation"},
});

// The rows of the registry, vela's in the registry's order and then velb's: the order the data
// checker reports them in.
constexpr std::array<const ListingDef*, namedListings.size()> rowsByProgram() {
    std::array<const ListingDef*, namedListings.size()> rows{};
    std::size_t next = 0;
    for (GuideProgram program : {GuideProgram::Vela, GuideProgram::Velb})
        for (const NamedListing& named : namedListings)
            if (named.program == program) rows[next++] = named.def;
    return rows;
}
inline constexpr std::array<const ListingDef*, namedListings.size()> allListings = rowsByProgram();

// The last channel of the system. Between them the listings use each channel from
// lowestChannel to here once: a new listing takes the next free numbers.
inline constexpr int highestChannel = highestChannelOf(allListings);
static_assert(channelsUsedOnce(allListings, lowestChannel, highestChannel));

}  // namespace kestrova
