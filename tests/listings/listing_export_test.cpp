// Loading a listing's records outside the guide, in the memory file system: the records by the
// read plan, the failure and its file as the guide would stop, every channel closed after; the
// word search.
#include "listings/listing_export.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "listings/catalogue.hpp"
#include "listings/theater_transport.hpp"
#include "tests/listings/listing_fixture.hpp"

namespace kestrova::testing {
namespace {

struct ExportData {
    MemoryFileSystem files;

    void put(std::string_view name, const std::vector<std::string>& fields) {
        files.files["/guide/" + std::string(name)] = dataFile(fields);
    }
    // Every file of the listing with its generated fields.
    void putListing(const ListingDef& def) {
        for (FileRole role : {FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note})
            if (def.hasFile(role)) put(def.file(role), generatedFields(role, def.recordCount));
    }
};

TEST(LoadListing, ReadsEveryRecordByThePlanAndClosesItsFiles) {
    // Broadway reads its three files in turns, landmarks one file after the other.
    for (const ListingDef* def : {&broadwayListing, &landmarkListing, &airlineListing}) {
        ExportData data;
        data.putListing(*def);
        const LoadResult loaded = loadListing(data.files, *def);
        ASSERT_TRUE(std::holds_alternative<std::vector<ListingRecord>>(loaded)) << def->banner;
        const auto& records = std::get<std::vector<ListingRecord>>(loaded);
        ASSERT_EQ(records.size(), static_cast<std::size_t>(def->recordCount));
        for (int k = 1; k <= def->recordCount; ++k)
            for (FileRole role :
                 {FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note})
                EXPECT_EQ(fieldText(records[static_cast<std::size_t>(k - 1)], role),
                          def->hasFile(role) ? generatedField(role, k) : std::string())
                    << def->banner << " record " << k;
        EXPECT_EQ(data.files.openNow, 0);
    }
}

TEST(LoadListing, NamesTheFileTheGuideWouldStopOn) {
    struct Case {
        const char* what;
        const ListingDef* def;
        std::string file;                    // the file to break
        std::optional<std::string> content;  // its bytes; none: it is missing
        std::optional<Refusal> refusal;      // how the host refuses to open it
        int number;
    };
    const std::vector<Case> cases = {
        {"missing note file", &zooListing, "ZOONOTE.DAT", std::nullopt, std::nullopt, 53},
        {"missing name file", &zooListing, "ZOO.DAT", std::nullopt, std::nullopt, 53},
        {"not a file", &hotelListing, "HOTELADD.DAT", "x\r\n", Refusal::NotRegularFile, 75},
        {"short phone file", &hotelListing, "HOTELFON.DAT",
         dataFile(generatedFields(FileRole::Phone, 46)), std::nullopt, 62},
        // Broadway reads names 14, addresses 14, phones 14, then names 12: a name file of 20
        // runs out in its second turn, after the first turns of the other two.
        {"short name file in turns", &broadwayListing, "BWAY.DAT",
         dataFile(generatedFields(FileRole::Name, 20)), std::nullopt, 62},
        {"empty file", &busListing, "BUSFONE.DAT", "", std::nullopt, 62},
    };
    for (const Case& c : cases) {
        ExportData data;
        data.putListing(*c.def);
        if (c.content) data.files.files["/guide/" + c.file] = *c.content;
        else data.files.files.erase("/guide/" + c.file);
        if (c.refusal) data.files.openFailures["/guide/" + c.file] = *c.refusal;
        const LoadResult loaded = loadListing(data.files, *c.def);
        ASSERT_TRUE(std::holds_alternative<LoadFailure>(loaded)) << c.what;
        const auto& failure = std::get<LoadFailure>(loaded);
        EXPECT_EQ(failure.number, c.number) << c.what;
        EXPECT_EQ(failure.message, errorMessage(c.number)) << c.what;
        EXPECT_EQ(failure.file, c.file) << c.what;
        EXPECT_EQ(data.files.openNow, 0) << c.what;
    }
}

TEST(WordSearch, AWordOfAFieldIsARunOfLettersAndDigits) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(searchWords("246 W 44th St."), (Words{"246", "w", "44th", "st"}));
    EXPECT_EQ(searchWords("Macy's, Herald Sq (34th-35th)"),
              (Words{"macy", "s", "herald", "sq", "34th", "35th"}));
    EXPECT_EQ(searchWords("Caf\xc3\xa9 Stra\xc3\x9f"
                          "e"),
              (Words{"caf\xc3\xa9",
                     "stra\xc3\x9f"
                     "e"}));
    EXPECT_EQ(searchWords(" -- "), Words{});
}

TEST(WordSearch, EveryPhraseAtTheStartOfWordsInARowOfOneField) {
    const ListingRecord record{"Pier 17 Caf\x82", "128 Pierrepont St, Pier 86", "(212) 239-6200",
                               "W 21st and 44th St"};
    struct Case {
        std::vector<std::string> arguments;  // each one phrase
        bool holds;
    };
    const std::vector<Case> cases = {
        {{"pier 1"}, true},             // "Pier 17": each word starts a word, in a row
        {{"pier 8"}, true},             // "Pier 86" at the end of the address
        {{"PIER", "pierre"}, true},     // "Pierrepont": a word begun, case aside
        {{"pier 12"}, false},           // the words of a phrase in a row, not anywhere
        {{"1"}, true},                  // "17", "128"
        {{"2"}, true},                  // "21st"
        {{"st"}, true},                 // "St"
        {{"t"}, false},                 // "St", "44th": a word's end is not its start
        {{"4"}, true},                  // "44th"
        {{"44 st"}, true},              // "44th St": a begun word inside a phrase too
        {{"w 21st", "44th st"}, true},  // every phrase, each in a row
        {{"cafe"}, false},              // only A-Z fold; "é" is not "e"
        {{"CAF\xc3\xa9"}, true},        // the glyph of byte 0x82, as UTF-8
        {{"17 caf"}, true},             // in a row within the name
        {{"caf 128"}, false},           // not across the end of a field
        {{"239"}, false},               // phone numbers are not searched
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> phrases;
        for (const std::string& argument : c.arguments) phrases.push_back(searchWords(argument));
        EXPECT_EQ(holdsEveryPhrase(record, phrases), c.holds) << c.arguments[0];
    }
}

TEST(Glyphs, BytesOutsidePrintableAsciiAreTheirGlyphsNeverControls) {
    EXPECT_EQ(glyphsAsUtf8("Plain text ~"), "Plain text ~");
    EXPECT_EQ(glyphsAsUtf8("Caf\x82"), "Caf\xc3\xa9");
    EXPECT_EQ(glyphsAsUtf8("\x1b[2J\t\r\n\x7f"),
              "\xe2\x86\x90[2J\xe2\x97\x8b\xe2\x99\xaa\xe2\x97\x99\xe2\x8c\x82");
}

}  // namespace
}  // namespace kestrova::testing
