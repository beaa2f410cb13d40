// The names a command line gives the listings: an exact name, or a prefix of one name only.
#include "museum/listing_names.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kestrova::testing {
namespace {

TEST(ListingNames, AnExactNameOrAUniquePrefixWithoutRegardToCase) {
    struct Case {
        const char* given;
        std::vector<std::string_view> found;
    };
    const std::vector<Case> cases = {
        {"hotels", {"hotels"}},
        {"hot", {"hotels"}},
        {"HoTeLs", {"hotels"}},
        {"broadway", {"broadway"}},  // exact, although off-broadway holds it too
        {"off", {"off-broadway"}},
        {"b", {"broadway", "bus"}},
        {"", {}},
        {"hotelsx", {}},
        {"x", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> names;
        for (const NamedListing* named : listingsNamed(c.given)) names.push_back(named->name);
        EXPECT_EQ(names, c.found) << '"' << c.given << '"';
    }
}

}  // namespace
}  // namespace kestrova::testing
