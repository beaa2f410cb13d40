// The listing engine on the catalogue rows and on small rows of its own: page headings and
// boundaries, the first-page variants, where long fields land, and the failures of the load.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "listings/catalogue.hpp"
#include "listings/museum_listing.hpp"
#include "listings/run_listing.hpp"
#include "tests/listings/listing_fixture.hpp"

namespace kestrova::testing {
namespace {

// The rows that between them use each variant of the engine: paging with the prompt line
// (hotels), the empty row instead of it (arenas), no header and no phone (neighborhoods), note
// lines over ten pages (landmarks), one page of eight (stores), thirteen pages (museums).
TEST(RunListing, PagesOfTheEngineVariants) {
    struct Case {
        const ListingDef* def;
        int firstRecordRow, blockRows;
        Position page1Pause;
    };
    const Case cases[] = {
        {&hotelListing, 6, 2, {21, 1}},         // prompt line on row 20
        {&arenaListing, 6, 3, {22, 1}},         // row 21 left empty
        {&neighborhoodListing, 4, 3, {23, 1}},  // prompt line on row 22
        {&landmarkListing, 6, 3, {22, 1}},      // prompt line on row 21
        {&storeListing, 6, 2, {23, 1}},         // prompt line on row 22
        {&museumListing, 6, 3, {19, 1}},        // prompt line on row 18
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.def->banner));
        ListingRig r;
        r.putListing(*c.def);
        runListing(r.rig.runtime, *c.def);
        expectGeneratedPages(r, *c.def, c.firstRecordRow, c.blockRows, c.page1Pause);
    }
}

TEST(RunListing, HotelPagesCellByCell) {
    ListingRig r;
    r.putListing(hotelListing);
    runListing(r.rig.runtime, hotelListing);
    ASSERT_EQ(r.pages.size(), 7u);

    const TextScreen& first = r.pages[0];
    EXPECT_EQ(first.rowText(2),
              screenLine({{10, "********************** HOTELS *********************"}}));
    EXPECT_EQ(first.rowText(4), screenLine({{1, "Hotel"}, {28, "Address"}, {56, "Phone"}}));
    EXPECT_EQ(first.rowText(6), screenLine({{1, "Name 1"}, {28, "Address 1"}, {56, "Phone 1"}}));
    EXPECT_EQ(first.rowText(19), separatorRow);
    EXPECT_EQ(first.rowText(20), screenLine({{1, "Press any key to continue . . ."}}));
    EXPECT_EQ(first.rowText(21), blankRow);
    // Banner cells in light red, the rest of row 2 untouched black; header and its tab blanks
    // in light green up to "Phone"; the prompt in yellow.
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(first.attr(2, column), column >= 10 && column <= 60 ? 0x0C : 0x00) << column;
        EXPECT_EQ(first.attr(4, column), column <= 60 ? 0x0A : 0x00) << column;
        EXPECT_EQ(first.attr(20, column), column <= 31 ? 0x0E : 0x00) << column;
    }
    auto hotelLine = [](int k) {
        return screenLine({{1, generatedField(FileRole::Name, k)},
                           {28, generatedField(FileRole::Address, k)},
                           {56, generatedField(FileRole::Phone, k)}});
    };
    EXPECT_EQ(r.pages[1].rowText(6), hotelLine(8));
    EXPECT_EQ(r.pages[1].rowText(20), blankRow);
    EXPECT_EQ(r.pages[6].rowText(6), hotelLine(43));
    EXPECT_EQ(r.pages[6].rowText(14), hotelLine(47));
    EXPECT_EQ(r.pages[6].rowText(16), blankRow);
}

// A one-record row without a header, so the record line starts on row 4.
ListingDef oneRecordRow(int addressColumn, LineForm form) {
    ListingDef def{
        .banner = "** TEST **",
        .hasHeader = false,
        .addressColumn = addressColumn,
        .phoneColumn = 56,
        .lineForm = form,
        .nameFile = "N.DAT",
        .recordCount = 1,
        .pagePlan = {1},
    };
    def.readPlan.pushBack({FileRole::Name, 1});
    def.channels.pushBack(1);
    if (form != LineForm::NamePhone) {
        def.addressFile = "A.DAT";
        def.readPlan.pushBack({FileRole::Address, 1});
        def.channels.pushBack(2);
    }
    if (form != LineForm::NameAddress) {
        def.phoneFile = "P.DAT";
        def.readPlan.pushBack({FileRole::Phone, 1});
        def.channels.pushBack(3);
    }
    return def;
}

// Fields are printed as read; where they land follows from the fit rule, the pending wrap
// and the tab rule alone.
TEST(RunListing, LongFieldsLandByTheLineBreakingRules) {
    using L = LineForm;
    auto n = [](std::size_t length) { return std::string(length, 'n'); };
    auto a = [](std::size_t length) { return std::string(length, 'a'); };
    const std::string addr = "12 Main St", phone = "PHONE", p25(25, 'p'), p26(26, 'p');
    struct Case {
        std::string label;
        int addressColumn;
        LineForm form;
        std::string name, address, phone;
        std::vector<std::string> rows;  // from row 4; the separator follows
    };
    const std::vector<Case> cases = {
        {"name 27 at 28",
         28,
         L::NameAddressPhone,
         n(27),
         addr,
         phone,
         {screenLine({{1, n(27)}, {28, addr}, {56, phone}})}},
        {"name 28 at 28",
         28,
         L::NameAddressPhone,
         n(28),
         addr,
         phone,
         {screenLine({{1, n(28)}}), screenLine({{28, addr}, {56, phone}})}},
        {"name 29 at 28",
         28,
         L::NameAddressPhone,
         n(29),
         addr,
         phone,
         {screenLine({{1, n(29)}}), screenLine({{28, addr}, {56, phone}})}},
        {"name 28 at 29",
         29,
         L::NameAddressPhone,
         n(28),
         addr,
         phone,
         {screenLine({{1, n(28)}, {29, addr}, {56, phone}})}},
        {"name 29 at 29",
         29,
         L::NameAddressPhone,
         n(29),
         addr,
         phone,
         {screenLine({{1, n(29)}}), screenLine({{29, addr}, {56, phone}})}},
        {"name 80",
         28,
         L::NameAddressPhone,
         n(80),
         addr,
         phone,
         {screenLine({{1, n(80)}}), screenLine({{28, addr}, {56, phone}})}},
        {"name 85",
         28,
         L::NameAddressPhone,
         n(85),
         addr,
         phone,
         {screenLine({{1, n(80)}}), screenLine({{1, n(5)}, {28, addr}, {56, phone}})}},
        {"empty name",
         28,
         L::NameAddressPhone,
         "",
         addr,
         phone,
         {screenLine({{28, addr}, {56, phone}})}},
        {"address ending at 55",
         28,
         L::NameAddressPhone,
         "Name",
         a(28),
         phone,
         {screenLine({{1, "Name"}, {28, a(28)}, {56, phone}})}},
        {"address past 55",
         28,
         L::NameAddressPhone,
         "Name",
         a(30),
         phone,
         {screenLine({{1, "Name"}, {28, a(30)}}), screenLine({{56, phone}})}},
        {"address 53 to column 80",
         28,
         L::NameAddressPhone,
         "Name",
         a(53),
         phone,
         {screenLine({{1, "Name"}, {28, a(53)}}), screenLine({{56, phone}})}},
        {"address 54",
         28,
         L::NameAddressPhone,
         "Name",
         a(54),
         phone,
         {screenLine({{1, "Name"}}), screenLine({{1, a(54)}, {56, phone}})}},
        {"phone 25",
         28,
         L::NameAddressPhone,
         "Name",
         addr,
         p25,
         {screenLine({{1, "Name"}, {28, addr}, {56, p25}})}},
        {"phone 26",
         28,
         L::NameAddressPhone,
         "Name",
         addr,
         p26,
         {screenLine({{1, "Name"}, {28, addr}}), screenLine({{1, p26}})}},
        {"name-phone, name 27",
         28,
         L::NamePhone,
         n(27),
         "",
         phone,
         {screenLine({{1, n(27)}, {56, phone}})}},
        {"name-phone, name 28",
         28,
         L::NamePhone,
         n(28),
         "",
         phone,
         {screenLine({{1, n(28)}}), screenLine({{56, phone}})}},
        {"name-address, name 24 at 25",
         25,
         L::NameAddress,
         n(24),
         addr,
         "",
         {screenLine({{1, n(24)}, {25, addr}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ListingDef def = oneRecordRow(c.addressColumn, c.form);
        ListingRig r;
        r.putFile("N.DAT", {c.name});
        if (def.hasFile(FileRole::Address)) r.putFile("A.DAT", {c.address});
        if (def.hasFile(FileRole::Phone)) r.putFile("P.DAT", {c.phone});
        runListing(r.rig.runtime, def);
        ASSERT_EQ(r.pages.size(), 1u);
        std::vector<std::string> rows{blankRow, screenLine({{10, "** TEST **"}}), blankRow};
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        rows.push_back(separatorRow);
        rows.push_back(screenLine({{1, "Press any key to continue . . ."}}));
        expectRows(r.pages[0], rows, c.label);
    }
}

// A failed load ends the listing with the heading of page 1 on the screen, no record shown and
// no key wait. All files are opened before the first read: a missing note file is found even
// though the name file could not be read at all.
TEST(RunListing, FailedLoadLeavesTheHeadingAlone) {
    struct Case {
        std::string label;
        const ListingDef* def;
        std::function<void(ListingRig&)> spoil;
        int error;
    };
    const std::vector<Case> cases = {
        {"note file missing, name file unreadable", &zooListing,
         [](ListingRig& r) {
             r.rig.files.files.erase("/guide/ZOONOTE.DAT");
             r.rig.files.readFailures["/guide/ZOO.DAT"] = {0, Refusal::DeviceFailed};
         },
         53},
        {"name file one field short", &hotelListing,
         [](ListingRig& r) { r.putListing(hotelListing, 46); }, 62},
        {"note file one field short", &landmarkListing,
         [](ListingRig& r) { r.putFile("SITENOTE.DAT", generatedFields(FileRole::Note, 46)); }, 62},
        {"empty address file", &neighborhoodListing,
         [](ListingRig& r) { r.putRaw("HOODADD.DAT", ""); }, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ListingRig r;
        r.putListing(*c.def);
        c.spoil(r);
        EXPECT_EQ(r.runCatching(runListing, *c.def), c.error);
        expectRows(r.screen(), headingRows(*c.def), c.label);
        EXPECT_EQ(r.screen().foreground(), 10);
        EXPECT_TRUE(r.rig.host.children.empty());
    }
}

TEST(RunListing, OpensEveryFileInOrderBeforeReading) {
    ListingRig r;
    r.putListing(zooListing);
    r.rig.files.files.erase("/guide/ZOONOTE.DAT");
    r.rig.files.readFailures["/guide/ZOO.DAT"] = {0, Refusal::DeviceFailed};
    EXPECT_EQ(r.runCatching(runListing, zooListing), 53);
    const std::vector<std::string> order{"/guide/ZOO.DAT", "/guide/ZOOADD.DAT",
                                         "/guide/ZOOFONE.DAT", "/guide/ZOONOTE.DAT"};
    EXPECT_EQ(r.rig.files.opened, order);
}

// A comma outside quotes splits one address in two: every later address moves one record on,
// and the last line of the file is never read.
TEST(RunListing, CommaSplitShiftsLaterFields) {
    ListingRig r;
    r.putListing(hotelListing);
    std::vector<std::string> addresses = generatedFields(FileRole::Address, 47);
    addresses[2] = "12 Main St, Suite 4";
    r.putFile("HOTELADD.DAT", addresses);
    runListing(r.rig.runtime, hotelListing);
    ASSERT_EQ(r.pages.size(), 7u);
    auto line = [](int k, std::string_view address) {
        return screenLine({{1, generatedField(FileRole::Name, k)},
                           {28, address},
                           {56, generatedField(FileRole::Phone, k)}});
    };
    EXPECT_EQ(r.pages[0].rowText(8), line(2, "Address 2"));
    EXPECT_EQ(r.pages[0].rowText(10), line(3, "12 Main St"));
    EXPECT_EQ(r.pages[0].rowText(12), line(4, "Suite 4"));
    EXPECT_EQ(r.pages[0].rowText(14), line(5, "Address 4"));
    EXPECT_EQ(r.pages[6].rowText(14), line(47, "Address 46"));
    EXPECT_EQ(r.rig.runtime.channels.openCount(), 0u);
}

// Nothing is kept from one run to the next: the files are opened and read again.
TEST(RunListing, SecondRunReadsTheFilesAgain) {
    ListingRig r;
    r.putListing(storeListing);
    runListing(r.rig.runtime, storeListing);
    r.putFile("STORE.DAT",
              {"Other 1", "Name 2", "Name 3", "Name 4", "Name 5", "Name 6", "Name 7", "Name 8"});
    runListing(r.rig.runtime, storeListing);
    ASSERT_EQ(r.pages.size(), 2u);
    EXPECT_EQ(r.rig.files.opened.size(), 6u);
    EXPECT_EQ(r.pages[1].rowText(6),
              screenLine({{1, "Other 1"}, {28, "Address 1"}, {56, "Phone 1"}}));
    for (int row = 7; row <= 25; ++row) EXPECT_EQ(r.pages[1].rowText(row), r.pages[0].rowText(row));
    EXPECT_EQ(r.rig.runtime.channels.openCount(), 0u);
}

}  // namespace
}  // namespace kestrova::testing
