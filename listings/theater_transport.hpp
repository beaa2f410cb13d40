// The theatre and transport listings their sub-menus start, one constant row each. Data only;
// the airports introduction page that comes before the airlines is runAirportsPage.
#pragma once

#include "listings/listing_def.hpp"

namespace kestrova {

// The theatres read their three files in turns, a group of fields from each, so a short name
// file is found before the address file is read at all when it has fewer than 14 fields.
inline constexpr ListingDef broadwayListing{
    .banner = "**************** BROADWAY THEATERS ****************",
    .kindLabel = "Theater",
    .addressColumn = 29,
    .nameFile = "BWAY.DAT",
    .addressFile = "BWAYADD.DAT",
    .phoneFile = "BWAYFONE.DAT",
    .channels = {1, 2, 3},
    .recordCount = 33,
    .readPlan = {{FileRole::Name, 14},
                 {FileRole::Address, 14},
                 {FileRole::Phone, 14},
                 {FileRole::Name, 12},
                 {FileRole::Address, 12},
                 {FileRole::Phone, 12},
                 {FileRole::Name, 7},
                 {FileRole::Address, 7},
                 {FileRole::Phone, 7}},
    .pagePlan = {7, 7, 7, 7, 5},
};
static_assert(validRow(broadwayListing));

inline constexpr ListingDef offBroadwayListing{
    .banner = "************** OFF-BROADWAY THEATERS **************",
    .kindLabel = "Theater",
    .addressColumn = 29,
    .nameFile = "OFFBWAY.DAT",
    .addressFile = "OFFADD.DAT",
    .phoneFile = "OFFFONE.DAT",
    .channels = {4, 5, 6},
    .recordCount = 29,
    .readPlan = {{FileRole::Name, 14},
                 {FileRole::Address, 14},
                 {FileRole::Phone, 14},
                 {FileRole::Name, 15},
                 {FileRole::Address, 15},
                 {FileRole::Phone, 15}},
    .pagePlan = {7, 7, 7, 8},
};
static_assert(validRow(offBroadwayListing));

// Shown right after the airports introduction page: a plain clear starts its first page, and
// no page carries the prompt line (the introduction page has it).
inline constexpr ListingDef airlineListing{
    .banner = "********************* AIRPORTS ********************",
    .subtitle = "These airports are served by all major airlines including",
    .kindLabel = "Airline",
    .lineForm = LineForm::NamePhone,
    .nameFile = "AIR.DAT",
    .phoneFile = "AIRFONE.DAT",
    .channels = {50, 51},
    .recordCount = 21,
    .readPlan = {{FileRole::Name, 11},
                 {FileRole::Name, 10},
                 {FileRole::Phone, 11},
                 {FileRole::Phone, 10}},
    .pagePlan = {7, 7, 7},
    .firstPagePrompt = FirstPagePrompt::None,
    .firstPageSetup = FirstPageSetup::ClearOnly,
};
static_assert(validRow(airlineListing));

// Rail and bus load right after the banner, so a missing file leaves the banner alone on screen.
inline constexpr ListingDef railListing{
    .banner = "****************** RAIL SERVICE *******************",
    .hasHeader = false,
    .lineForm = LineForm::NamePhone,
    .nameFile = "RAIL.DAT",
    .phoneFile = "RAILFONE.DAT",
    .channels = {46, 47},
    .recordCount = 7,
    .readPlan = {{FileRole::Name, 7}, {FileRole::Phone, 7}},
    .pagePlan = {7},
    .loadPoint = LoadPoint::AfterBanner,
};
static_assert(validRow(railListing));

// The bus banner is 50 characters and ends at column 59.
inline constexpr ListingDef busListing{
    .banner = "****************** BUS SERVICE *******************",
    .hasHeader = false,
    .lineForm = LineForm::NamePhone,
    .nameFile = "BUS.DAT",
    .phoneFile = "BUSFONE.DAT",
    .channels = {48, 49},
    .recordCount = 5,
    .readPlan = {{FileRole::Name, 5}, {FileRole::Phone, 5}},
    .pagePlan = {5},
    .loadPoint = LoadPoint::AfterBanner,
};
static_assert(validRow(busListing));

}  // namespace kestrova
