// The registry of every listing row of both programs, the shape of the banners, and the row
// checker itself: each broken rule is refused.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "listings/all_listings.hpp"

namespace kestrova {
namespace {

// The registry holds every row once, each keeping the rules at run time as it does at compile
// time, and vela's rows come before velb's in the list the data checker walks.
TEST(ListingRows, TheRegistryHoldsEveryRowOnceWithItsRulesKept) {
    std::set<const ListingDef*> rows;
    for (const NamedListing& named : namedListings) {
        SCOPED_TRACE(std::string(named.name));
        ASSERT_NE(named.def, nullptr);
        EXPECT_TRUE(validRow(*named.def));
        EXPECT_TRUE(rows.insert(named.def).second) << "a row named twice";
    }
    ASSERT_EQ(allListings.size(), namedListings.size());
    EXPECT_EQ(std::set<const ListingDef*>(allListings.begin(), allListings.end()), rows);
    EXPECT_EQ(allListings.back(), &museumListing);
    EXPECT_TRUE(channelsUsedOnce(allListings, lowestChannel, highestChannel));
}

// The highest channel is the largest one any row uses, wherever it stands in its row.
TEST(ListingRows, HighestChannelIsTheLargestOfTheRows) {
    ListingDef last = storeListing;
    last.channels = {60, 41, 42};
    const std::array<const ListingDef*, 2> rows{&hotelListing, &last};
    const std::array<const ListingDef*, 1> hotels{&hotelListing};
    EXPECT_EQ(highestChannelOf(rows), 60);
    EXPECT_EQ(highestChannelOf(hotels), 20);
    EXPECT_EQ(highestChannelOf({}), 0);
}

// The banners stand on row 2 from column 10: stars, one blank, the title, one blank, stars,
// no more than 51 characters, with as many stars on either side or one more on one side.
TEST(ListingRows, BannersAreStarredTitlesOfAtMost51Characters) {
    for (const NamedListing& named : namedListings) {
        const std::string_view banner = named.def->banner;
        SCOPED_TRACE(std::string(banner));
        const std::size_t left = banner.find_first_not_of('*');
        const std::size_t right = banner.size() - 1 - banner.find_last_not_of('*');
        ASSERT_LT(left, banner.size());
        const std::string_view title = listingTitle(*named.def);
        EXPECT_EQ(banner, std::string(left, '*') + " " + std::string(title) + " " +
                              std::string(right, '*'));
        EXPECT_LE(left > right ? left - right : right - left, 1u);
        EXPECT_LE(banner.size(), 51u);
    }
}

// Each rule of a row, broken once in an otherwise valid row, makes validRow refuse it.
TEST(ListingRows, ValidRowRefusesEachBrokenRule) {
    struct Case {
        std::string_view rule;
        std::function<void(ListingDef&)> breakIt;
    };
    const Case cases[] = {
        {"no banner", [](ListingDef& d) { d.banner = {}; }},
        {"address column 0", [](ListingDef& d) { d.addressColumn = 0; }},
        {"phone column 81", [](ListingDef& d) { d.phoneColumn = 81; }},
        {"header without a label", [](ListingDef& d) { d.kindLabel = {}; }},
        {"label without a header", [](ListingDef& d) { d.hasHeader = false; }},
        {"NameAddress with a header",
         [](ListingDef& d) {
             d.lineForm = LineForm::NameAddress;
             d.phoneFile = {};
             d.channels = {18, 19};
             d.readPlan = eachFileInTurn({FileRole::Name, FileRole::Address}, {47});
         }},
        {"no name file", [](ListingDef& d) { d.nameFile = {}; }},
        {"NamePhone with an address file", [](ListingDef& d) { d.lineForm = LineForm::NamePhone; }},
        {"no phone file for a phone line",
         [](ListingDef& d) {
             d.phoneFile = {};
             d.channels = {18, 19};
             d.readPlan = eachFileInTurn({FileRole::Name, FileRole::Address}, {47});
         }},
        {"no records",
         [](ListingDef& d) {
             d.recordCount = 0;
             d.pagePlan = {};
             d.readPlan = {};
         }},
        {"pages one short", [](ListingDef& d) { d.pagePlan = {7, 7, 7, 7, 7, 7, 4}; }},
        {"an empty page", [](ListingDef& d) { d.pagePlan = {7, 7, 7, 7, 7, 7, 5, 0}; }},
        {"a file read one field short",
         [](ListingDef& d) {
             d.readPlan = {{FileRole::Name, 47}, {FileRole::Address, 46}, {FileRole::Phone, 47}};
         }},
        {"a step of no fields",
         [](ListingDef& d) {
             d.readPlan = eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone},
                                         {15, 15, 15, 2, 0});
         }},
        {"a step on the absent note file",
         [](ListingDef& d) {
             d.readPlan = eachFileInTurn(
                 {FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note}, {47});
         }},
        {"a channel missing",
         [](ListingDef& d) {
             d.channels = {18, 19};
         }},
        {"a channel too many",
         [](ListingDef& d) {
             d.channels = {18, 19, 20, 21};
         }},
        {"channel 0",
         [](ListingDef& d) {
             d.channels = {0, 19, 20};
         }},
        {"channel 256",
         [](ListingDef& d) {
             d.channels = {18, 256, 20};
         }},
        {"one channel twice",
         [](ListingDef& d) {
             d.channels = {18, 19, 18};
         }},
        {"more pages than a plan holds",
         [](ListingDef& d) {
             d.recordCount = 14;
             d.pagePlan = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
             d.readPlan =
                 eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone}, {14});
         }},
    };
    ASSERT_TRUE(validRow(hotelListing));
    for (const Case& c : cases) {
        ListingDef broken = hotelListing;
        c.breakIt(broken);
        EXPECT_FALSE(validRow(broken)) << c.rule;
    }
}

TEST(ListingRows, ChannelCheckRefusesSharedGappedAndStrayChannels) {
    ListingDef sharing = hotelListing;  // channels 18, 19, 20 once more
    ListingDef stray = storeListing;
    stray.channels = {40, 41, 52};
    const std::array<const ListingDef*, 2> shared{&hotelListing, &sharing};
    const std::array<const ListingDef*, 1> gapped{&hotelListing};
    const std::array<const ListingDef*, 1> outside{&stray};
    EXPECT_FALSE(channelsDistinct(shared, lowestChannel, highestChannel));
    EXPECT_TRUE(channelsDistinct(gapped, lowestChannel, highestChannel));
    EXPECT_FALSE(channelsUsedOnce(gapped, lowestChannel, highestChannel));
    EXPECT_FALSE(channelsDistinct(outside, lowestChannel, highestChannel));
    EXPECT_TRUE(channelsUsedOnce(allListings, lowestChannel, highestChannel));
}

}  // namespace
}  // namespace kestrova
