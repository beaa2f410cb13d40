// The listings as a command line names them: a short name for every listing of both programs,
// the guide's own words for some of them, and the listings a given name stands for. Data and a
// lookup; never reads a file.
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
#include "terminal/ascii.hpp"

namespace kestrova {

// A listing as the command line names it: its own name, and the words the guide shows for it
// where they are not its name (a title such as AIRPORTS, or a menu item such as THEATERS that
// leads to several listings, each of which then holds that word), separated by blanks.
struct NamedListing {
    std::string_view name;
    const ListingDef* def = nullptr;
    std::string_view guideWords = {};
};

// The word of a list of words separated by single blanks at `index`; empty past the last.
constexpr std::string_view wordAt(std::string_view words, std::size_t index) {
    for (; index > 0 && !words.empty(); --index) {
        const std::size_t blank = words.find(' ');
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    }
    return words.substr(0, words.find(' '));
}

// Every listing of both programs, in the order of the main menu's categories, with the theatre
// and transport listings after them. Lower case letters and hyphens only, so that a name is
// typed as it is shown.
inline constexpr std::array<NamedListing, 16> namedListings{{
    {"restaurants", &restaurantListing},
    {"museums", &museumListing},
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
}};

namespace listing_names_detail {

constexpr bool typedAsShown(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!ascii::isLower(c) && c != '-') return false;
    return true;
}

constexpr bool isListingName(std::string_view name) {
    for (const NamedListing& named : namedListings)
        if (named.name == name) return true;
    return false;
}

}  // namespace listing_names_detail

// Whether every listing of the system has exactly one row, the listings' names differ, every
// name and word is typed as shown, and no guide word is also a listing's name (a word names every listing that holds it; a name, one).
// Listings are told apart by their name files, which no two listings share.
constexpr bool everyListingNamedOnce() {
    using namespace listing_names_detail;
    if (namedListings.size() != allListings.size()) return false;
    for (const ListingDef* row : allListings) {
        std::size_t uses = 0;
        for (const NamedListing& named : namedListings)
            uses += named.def->nameFile == row->nameFile ? 1 : 0;
        if (uses != 1) return false;
    }
    for (std::size_t i = 0; i < namedListings.size(); ++i) {
        if (!typedAsShown(namedListings[i].name)) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (namedListings[i].name == namedListings[j].name) return false;
        const std::string_view words = namedListings[i].guideWords;
        std::size_t length = 0;
        for (std::size_t k = 0; !wordAt(words, k).empty(); ++k) {
            const std::string_view word = wordAt(words, k);
            if (!typedAsShown(word) || isListingName(word)) return false;
            length += (k > 0 ? 1 : 0) + word.size();
        }
        if (length != words.size()) return false;  // single blanks between words, no others
    }
    return true;
}
static_assert(everyListingNamedOnce());

// What a name given on a command line stands for. Letter case does not count.
struct NameMatch {
    // The listings named, each once, in the table's order; empty for an unknown or an
    // ambiguous name.
    std::vector<const NamedListing*> listings;
    // For an ambiguous name, the names and words it begins, in the table's order.
    std::vector<std::string_view> candidates;
};

// A listing's name or a guide word given in full stands for what it names. Otherwise the given
// text is a prefix: first of the listings' names (one listing: that one; several: ambiguous),
// and only when it begins none of them, of the guide words (ambiguous when the words it begins
// name different listings).
NameMatch matchListingName(std::string_view given);

}  // namespace kestrova
