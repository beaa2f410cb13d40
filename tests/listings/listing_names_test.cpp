// The names a command line gives the listings: an exact name or guide word, or a prefix, tried
// on the names before the words.
#include "listings/listing_names.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kestrova::testing {
namespace {

TEST(ListingNames, ANameOrGuideWordInFullOrAPrefixWithoutRegardToCase) {
    struct Case {
        const char* given;
        std::vector<std::string_view> listings;
        std::vector<std::string_view> candidates;  // of an ambiguous name
    };
    const std::vector<Case> cases = {
        {"hotels", {"hotels"}, {}},
        {"hot", {"hotels"}, {}},
        {"HoTeLs", {"hotels"}, {}},
        {"broadway", {"broadway"}, {}},  // exact, although off-broadway holds it too
        {"off", {"off-broadway"}, {}},
        {"b", {}, {"broadway", "bus"}},
        {"a", {}, {"arenas", "airlines"}},
        {"", {}, {}},
        {"hotelsx", {}, {}},
        {"x", {}, {}},
        // The guide's words: one listing, or every listing of a menu item.
        {"airports", {"airlines"}, {}},
        {"sightseeing", {"tours"}, {}},
        {"Theaters", {"broadway", "off-broadway"}, {}},
        {"transportation", {"airlines", "rail", "bus"}, {}},
        // A prefix that works on the names keeps its meaning; the words take the rest.
        {"t", {"tours"}, {}},
        {"s", {"stores"}, {}},
        {"air", {"airlines"}, {}},
        {"airp", {"airlines"}, {}},
        {"th", {"broadway", "off-broadway"}, {}},
        {"tra", {"airlines", "rail", "bus"}, {}},
        {"si", {"tours"}, {}},
    };
    for (const Case& c : cases) {
        const NameMatch match = matchListingName(c.given);
        std::vector<std::string_view> names;
        for (const NamedListing* named : match.listings) names.push_back(named->name);
        EXPECT_EQ(names, c.listings) << '"' << c.given << '"';
        EXPECT_EQ(match.candidates, c.candidates) << '"' << c.given << '"';
    }
}

}  // namespace
}  // namespace kestrova::testing
