// The plain listings of the main menu, those an item starts directly, one constant row each.
// Data only: the listing engine shows them, the main menu's item table names them.
#pragma once

#include "listings/listing_def.hpp"

namespace kestrova {

// Every row here reads its files one after the other (name, address, phone, note), each file
// with the same statements; each keeps the defaults of ListingDef where it states nothing.

inline constexpr ListingDef restaurantListing{
    .banner = "******************* RESTAURANTS *******************",
    .kindLabel = "Restaurant",
    .addressColumn = 29,
    .nameFile = "FOOD.DAT",
    .addressFile = "FOODADD.DAT",
    .phoneFile = "FOODFONE.DAT",
    .channels = {7, 8, 9},
    .recordCount = 23,
    .readPlan = eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone}, {12, 11}),
    .pagePlan = {6, 6, 6, 5},
};
static_assert(validRow(restaurantListing));

inline constexpr ListingDef parkListing{
    .banner = "**************** PARKS AND BEACHES ****************",
    .kindLabel = "Park",
    .nameFile = "PARK.DAT",
    .addressFile = "PARKADD.DAT",
    .phoneFile = "PARKFONE.DAT",
    .noteFile = "PARKNOTE.DAT",
    .channels = {14, 15, 16, 17},
    .recordCount = 6,
    .readPlan =
        eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note}, {6}),
    .pagePlan = {3, 3},
};
static_assert(validRow(parkListing));

inline constexpr ListingDef hotelListing{
    .banner = "********************** HOTELS *********************",
    .kindLabel = "Hotel",
    .nameFile = "HOTEL.DAT",
    .addressFile = "HOTELADD.DAT",
    .phoneFile = "HOTELFON.DAT",
    .channels = {18, 19, 20},
    .recordCount = 47,
    .readPlan =
        eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone}, {15, 15, 15, 2}),
    .pagePlan = {7, 7, 7, 7, 7, 7, 5},
};
static_assert(validRow(hotelListing));

inline constexpr ListingDef nightclubListing{
    .banner = "******************** NIGHTCLUBS *******************",
    .kindLabel = "Nightclub",
    .nameFile = "CLUB.DAT",
    .addressFile = "CLUBADD.DAT",
    .phoneFile = "CLUBFONE.DAT",
    .channels = {21, 22, 23},
    .recordCount = 21,
    .readPlan = eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone}, {21}),
    .pagePlan = {5, 5, 6, 5},
};
static_assert(validRow(nightclubListing));

// The sightseeing banner is 50 characters: one star fewer on the right than on the left.
inline constexpr ListingDef tourListing{
    .banner = "******************* SIGHTSEEING ******************",
    .kindLabel = "Tour",
    .nameFile = "TOUR.DAT",
    .addressFile = "TOURADD.DAT",
    .phoneFile = "TOURFONE.DAT",
    .noteFile = "TOURNOTE.DAT",
    .channels = {24, 25, 26, 27},
    .recordCount = 16,
    .readPlan =
        eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note}, {16}),
    .pagePlan = {5, 5, 3, 3},
};
static_assert(validRow(tourListing));

inline constexpr ListingDef storeListing{
    .banner = "****************** NOTABLE STORES *****************",
    .kindLabel = "Store",
    .nameFile = "STORE.DAT",
    .addressFile = "STOREADD.DAT",
    .phoneFile = "STOREFON.DAT",
    .channels = {40, 41, 42},
    .recordCount = 8,
    .readPlan = eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone}, {8}),
    .pagePlan = {8},
};
static_assert(validRow(storeListing));

// No header and no phone numbers: the name from column 1, the address from column 25.
inline constexpr ListingDef neighborhoodListing{
    .banner = "****************** NEIGHBORHOODS ******************",
    .hasHeader = false,
    .addressColumn = 25,
    .lineForm = LineForm::NameAddress,
    .nameFile = "HOOD.DAT",
    .addressFile = "HOODADD.DAT",
    .noteFile = "HOODNOTE.DAT",
    .channels = {43, 44, 45},
    .recordCount = 6,
    .readPlan = eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Note}, {6}),
    .pagePlan = {6},
};
static_assert(validRow(neighborhoodListing));

// The arenas' first page ends with an empty row instead of the prompt line; the banner is 49
// characters.
inline constexpr ListingDef arenaListing{
    .banner = "***************** SPORTS ARENAS *****************",
    .kindLabel = "Arena",
    .nameFile = "SPORT.DAT",
    .addressFile = "SPORTADD.DAT",
    .phoneFile = "SPORTFON.DAT",
    .noteFile = "SPORTNOT.DAT",
    .channels = {28, 29, 30, 31},
    .recordCount = 5,
    .readPlan =
        eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note}, {5}),
    .pagePlan = {5},
    .firstPagePrompt = FirstPagePrompt::BlankLine,
};
static_assert(validRow(arenaListing));

inline constexpr ListingDef landmarkListing{
    .banner = "******************** LANDMARKS ********************",
    .kindLabel = "Landmark",
    .nameFile = "SITE.DAT",
    .addressFile = "SITEADD.DAT",
    .phoneFile = "SITEFONE.DAT",
    .noteFile = "SITENOTE.DAT",
    .channels = {32, 33, 34, 35},
    .recordCount = 47,
    .readPlan = eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note},
                               {12, 8, 10, 10, 7}),
    .pagePlan = {5, 5, 5, 5, 5, 5, 5, 5, 5, 2},
};
static_assert(validRow(landmarkListing));

inline constexpr ListingDef zooListing{
    .banner = "*************** ZOOS AND AQUARIUMS ****************",
    .kindLabel = "Zoo",
    .nameFile = "ZOO.DAT",
    .addressFile = "ZOOADD.DAT",
    .phoneFile = "ZOOFONE.DAT",
    .noteFile = "ZOONOTE.DAT",
    .channels = {36, 37, 38, 39},
    .recordCount = 7,
    .readPlan =
        eachFileInTurn({FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note}, {7}),
    .pagePlan = {4, 3},
};
static_assert(validRow(zooListing));

}  // namespace kestrova
