// The rules every listing row keeps, over all rows of both programs, and the row checker
// itself: each broken rule is refused.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "museum/all_listings.hpp"

namespace kestrova {
namespace {

constexpr std::array<FileRole, 4> roles{FileRole::Name, FileRole::Address, FileRole::Phone,
                                        FileRole::Note};

TEST(ListingRows, EveryRowOfTheSystemKeepsTheRules) {
    std::array<int, 256> channelUses{};
    for (const ListingDef* row : allListings) {
        const ListingDef& def = *row;
        SCOPED_TRACE(std::string(def.banner));
        EXPECT_TRUE(validRow(def));

        int paged = 0;
        for (int count : def.pagePlan) {
            EXPECT_GE(count, 1);
            paged += count;
        }
        EXPECT_EQ(paged, def.recordCount);

        std::size_t presentFiles = 0;
        for (FileRole role : roles) {
            int read = 0, steps = 0;
            for (const ReadStep& step : def.readPlan) {
                if (step.file != role) continue;
                read += step.fieldCount;
                ++steps;
            }
            if (def.hasFile(role)) {
                ++presentFiles;
                EXPECT_EQ(read, def.recordCount) << def.file(role);
            } else {
                EXPECT_EQ(steps, 0) << "steps for an absent file";
            }
        }
        EXPECT_EQ(def.channels.size(), presentFiles);
        for (int channel : def.channels) {
            ASSERT_GE(channel, 1);
            ASSERT_LE(channel, 51);
            ++channelUses[static_cast<std::size_t>(channel)];
        }
        if (def.lineForm == LineForm::NameAddress) {
            EXPECT_FALSE(def.hasHeader);
        }
    }
    for (int channel = 1; channel <= 51; ++channel)
        EXPECT_EQ(channelUses[static_cast<std::size_t>(channel)], 1) << "channel " << channel;
}

// The banners stand on row 2 from column 10: stars, one blank, the title, one blank, stars.
// Some are shorter than 51 characters; each keeps its own count of stars on either side.
TEST(ListingRows, BannersAreStarredTitlesOfTheirOwnLength) {
    struct Case {
        const ListingDef* def;
        std::string_view title;
        std::size_t leftStars, rightStars;
    };
    const Case cases[] = {
        {&restaurantListing, "RESTAURANTS", 19, 19},
        {&parkListing, "PARKS AND BEACHES", 16, 16},
        {&hotelListing, "HOTELS", 22, 21},
        {&nightclubListing, "NIGHTCLUBS", 20, 19},
        {&tourListing, "SIGHTSEEING", 19, 18},
        {&storeListing, "NOTABLE STORES", 18, 17},
        {&neighborhoodListing, "NEIGHBORHOODS", 18, 18},
        {&arenaListing, "SPORTS ARENAS", 17, 17},
        {&landmarkListing, "LANDMARKS", 20, 20},
        {&zooListing, "ZOOS AND AQUARIUMS", 15, 16},
        {&broadwayListing, "BROADWAY THEATERS", 16, 16},
        {&offBroadwayListing, "OFF-BROADWAY THEATERS", 14, 14},
        {&airlineListing, "AIRPORTS", 21, 20},
        {&railListing, "RAIL SERVICE", 18, 19},
        {&busListing, "BUS SERVICE", 18, 19},
        {&museumListing, "MUSEUMS", 21, 21},
    };
    static_assert(std::size(cases) == allListings.size());
    for (const Case& c : cases) {
        const std::string expected = std::string(c.leftStars, '*') + " " + std::string(c.title) +
                                     " " + std::string(c.rightStars, '*');
        EXPECT_EQ(c.def->banner, expected);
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
