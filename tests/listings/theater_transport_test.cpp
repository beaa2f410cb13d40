// The theatre and transport rows on the listing engine, the airports introduction page, and
// the load order of the rows that read their files in turns or right after the banner.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "listings/run_listing.hpp"
#include "listings/theater_transport.hpp"
#include "tests/listings/listing_fixture.hpp"

namespace kestrova::testing {
namespace {

TEST(TheaterTransport, PagesOfEachRow) {
    struct Case {
        const ListingDef* def;
        int firstRecordRow, blockRows;
        Position page1Pause;
    };
    const Case cases[] = {
        {&broadwayListing, 6, 2, {21, 1}},     // prompt line on row 20
        {&offBroadwayListing, 6, 2, {21, 1}},  // last page of eight ends on row 21
        {&airlineListing, 8, 2, {22, 1}},      // below the subtitle; no prompt line
        {&railListing, 4, 2, {19, 1}},         // prompt line on row 18
        {&busListing, 4, 2, {15, 1}},          // prompt line on row 14
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.def->banner));
        ListingRig r;
        r.putListing(*c.def);
        runListing(r.rig.runtime, *c.def);
        expectGeneratedPages(r, *c.def, c.firstRecordRow, c.blockRows, c.page1Pause);
    }
}

// Broadway reads name 14, address 14, phone 14, name 12, ... so a short name file is found
// before or after the other files are read, by its length. The address and phone files fail
// with errors of their own (57, 70) at the byte where they are made to, which shows how far
// each was read when the load stopped.
TEST(TheaterTransport, BroadwayReadOrderDecidesWhichFileIsFoundShort) {
    auto bytesOfFirst = [](FileRole role, int count) {
        return dataFile(generatedFields(role, count)).size();
    };
    struct Case {
        std::string label;
        int nameFields;
        int addressReadable, phoneReadable;  // fields readable before the file fails; -1: all
        int error;
    };
    const Case cases[] = {
        {"13 names: the address file is never read", 13, 0, 0, 62},
        {"20 names: the address file is read before the names run out", 20, 0, -1, 57},
        {"20 names: then the phone file", 20, -1, 0, 70},
        {"20 names: 14 addresses and 14 phones read, then the names run out", 20, 14, 14, 62},
        {"33 names: the second address statement reads on", 33, 14, -1, 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ListingRig r;
        r.putListing(broadwayListing);
        r.putFile("BWAY.DAT", generatedFields(FileRole::Name, c.nameFields));
        if (c.addressReadable >= 0)
            r.rig.files.readFailures["/guide/BWAYADD.DAT"] = {
                bytesOfFirst(FileRole::Address, c.addressReadable), Refusal::DeviceFailed};
        if (c.phoneReadable >= 0)
            r.rig.files.readFailures["/guide/BWAYFONE.DAT"] = {
                bytesOfFirst(FileRole::Phone, c.phoneReadable), Refusal::InUse};
        EXPECT_EQ(r.runCatching(runListing, broadwayListing), c.error);
        expectRows(r.screen(), headingRows(broadwayListing), c.label);
        EXPECT_TRUE(r.rig.host.children.empty());
    }
}

// Rail and bus load right after the banner: a failed load leaves the banner alone, still in
// light red.
TEST(TheaterTransport, RailAndBusLoadRightAfterTheBanner) {
    struct Case {
        std::string label;
        const ListingDef* def;
        std::function<void(ListingRig&)> spoil;
        int error;
    };
    const std::vector<Case> cases = {
        {"RAIL.DAT missing", &railListing,
         [](ListingRig& r) { r.rig.files.files.erase("/guide/RAIL.DAT"); }, 53},
        {"RAILFONE.DAT missing", &railListing,
         [](ListingRig& r) { r.rig.files.files.erase("/guide/RAILFONE.DAT"); }, 53},
        {"BUSFONE.DAT short", &busListing,
         [](ListingRig& r) { r.putFile("BUSFONE.DAT", generatedFields(FileRole::Phone, 4)); }, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ListingRig r;
        r.putListing(*c.def);
        c.spoil(r);
        EXPECT_EQ(r.runCatching(runListing, *c.def), c.error);
        expectRows(r.screen(), {blankRow, screenLine({{10, c.def->banner}})}, c.label);
        EXPECT_EQ(r.screen().foreground(), 12);
        EXPECT_TRUE(r.rig.host.children.empty());
    }
}

void runAirports(Runtime& runtime, const ListingDef&) { runAirportsPage(runtime); }

TEST(TheaterTransport, AirportsIntroductionPageCellByCell) {
    ListingRig r;
    r.putListing(airlineListing);
    std::vector<std::size_t> openedAtKeyWait;
    auto capture = r.rig.host.whileChildRuns;
    r.rig.host.whileChildRuns = [&] {
        openedAtKeyWait.push_back(r.rig.files.opened.size());
        capture();
    };
    r.rig.runtime.screen.printText("left over", true);  // the introduction page clears it
    runAirportsPage(r.rig.runtime);

    ASSERT_EQ(r.pages.size(), 4u);  // the introduction page and three airline pages
    struct Text {
        int row, column, attribute;
        std::string_view text;
    };
    const Text texts[] = {
        {2, 10, 0x0C, "********************* AIRPORTS ********************"},
        {3, 1, 0x0A, "There are three major airports serving the New York City Metropolitan area:"},
        {5, 1, 0x0A, "JOHN F KENNEDY INTERNATIONAL AIRPORT"},
        {7, 1, 0x0A, "LAGUARDIA AIRPORT"},
        {9, 1, 0x0A, "NEWARK INTERNATIONAL AIRPORT"},
        {14, 1, 0x0E, "Press any key to continue . . ."},
    };
    const TextScreen& intro = r.pages[0];
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            char character = ' ';
            int attribute = 0x00;  // cleared in black
            for (const Text& t : texts)
                if (t.row == row && column >= t.column &&
                    column < t.column + static_cast<int>(t.text.size())) {
                    character = t.text[static_cast<std::size_t>(column - t.column)];
                    attribute = t.attribute;
                }
            EXPECT_EQ(intro.character(row, column), character) << row << "," << column;
            EXPECT_EQ(intro.attr(row, column), attribute) << row << "," << column;
        }
    EXPECT_EQ(r.pauseCursors[0], (Position{15, 1}));

    // The airline files are opened only after the key on the introduction page.
    EXPECT_EQ(openedAtKeyWait, (std::vector<std::size_t>{0, 2, 2, 2}));
    // The airline listing starts with a plain clear, in the yellow still current.
    EXPECT_EQ(r.pages[1].attr(1, 1), 0x0E);
    EXPECT_EQ(r.pages[1].rowText(4), screenLine({{1, airlineListing.subtitle}}));
    EXPECT_EQ(r.pages[1].rowText(6), screenLine({{1, "Airline"}, {56, "Phone"}}));
    EXPECT_EQ(r.pages[1].rowText(8), screenLine({{1, "Name 1"}, {56, "Phone 1"}}));
    EXPECT_EQ(r.pages[3].rowText(20), screenLine({{1, "Name 21"}, {56, "Phone 21"}}));
    EXPECT_EQ(r.rig.runtime.channels.openCount(), 0u);
}

// A missing AIR.DAT is found only after the key on the introduction page, with the first
// airline page's banner, subtitle and header on the screen.
TEST(TheaterTransport, MissingAirlineFileAfterTheIntroduction) {
    ListingRig r;
    r.putListing(airlineListing);
    r.rig.files.files.erase("/guide/AIR.DAT");
    EXPECT_EQ(r.runCatching(runAirports, airlineListing), 53);
    EXPECT_EQ(r.rig.host.children.size(), 1u);
    EXPECT_EQ(r.rig.files.opened, (std::vector<std::string>{"/guide/AIR.DAT"}));
    expectRows(r.screen(), headingRows(airlineListing), "airline heading");
}

}  // namespace
}  // namespace kestrova::testing
