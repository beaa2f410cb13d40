// The text form of records at the edges of its columns: fields that run up to the next column,
// fields longer than a line, and notes longer than a line stay within 80 columns and lose no
// character. CSV cells a spreadsheet would read as formulas; the list of listings in columns.
#include "apps/cli/export_format.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace kestrova::testing {
namespace {

const NamedListing& named(std::string_view name) {
    return *matchListingName(name).listings.front();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string withoutBlanks(std::string_view text) {
    std::string kept;
    for (char c : text)
        if (c != ' ') kept += c;
    return kept;
}

TEST(TextFormat, AFieldReachingTheNextColumnMovesItToALineOfItsOwn) {
    // The hotels' address starts at column 28 and the phone at 56: an address of 28 characters
    // ends in column 55, with no blank before the phone.
    const std::string address(28, 'A');
    const std::vector<ListingRecords> shown{
        {&named("hotels"),
         {{"Hotel One", address, "(212) 555-0100", ""},
          {"Hotel Two", address.substr(1), "(212) 555-0200", ""}}}};
    const std::vector<std::string> lines = linesOf(recordsAsText(shown));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "HOTELS (hotels)");
    EXPECT_EQ(lines[3], "Hotel One" + std::string(18, ' ') + address);
    EXPECT_EQ(lines[4], std::string(55, ' ') + "(212) 555-0100");
    EXPECT_EQ(lines[5],
              "Hotel Two" + std::string(18, ' ') + address.substr(1) + " " + "(212) 555-0200");
}

TEST(TextFormat, LongFieldsGoOnAtTheirColumnWithinEightyColumns) {
    std::string note;
    for (int k = 0; k < 30; ++k) note += "word" + std::to_string(k) + " ";
    const ListingRecord record{std::string(90, 'N'), "a b c d e f g h i j k l m n o p q r s t u",
                               std::string(30, '5'), note};
    const std::vector<ListingRecords> shown{{&named("parks"), {record}}};
    const std::vector<std::string> lines = linesOf(recordsAsText(shown));
    std::string body;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 80u) << lines[i];
        body += lines[i];
    }
    EXPECT_EQ(withoutBlanks(body),
              withoutBlanks(record.name + record.address + record.phone + record.note));
    // The name has no blank to break at: 80 characters, the rest on the next line, where the
    // address follows at column 28; the phone goes on at column 56 of the lines below, 25
    // characters a line; the note is broken at blanks, indented by two.
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[3], std::string(80, 'N'));
    EXPECT_EQ(lines[4], std::string(10, 'N') + std::string(17, ' ') + record.address);
    EXPECT_EQ(lines[5], std::string(55, ' ') + std::string(25, '5'));
    EXPECT_EQ(lines[6], std::string(55, ' ') + std::string(5, '5'));
    EXPECT_EQ(lines[7].substr(0, 9), "  word0 w");
    EXPECT_EQ(lines.back().substr(0, 2), "  ");
    EXPECT_NE(lines.back()[2], ' ');
}

// A quoted field keeps the blanks it starts with: they are printed, and are no place to break a
// run longer than the line's room, which is cut at the line's end instead.
TEST(TextFormat, AFieldStartingWithBlanksIsBrokenAtTheLinesEndNotInItsBlanks) {
    struct Case {
        const char* listing;
        ListingRecord record;
        std::vector<std::string> lines;  // from the first record line on
    };
    const std::string run(100, 'X');
    const std::string pad27(27, ' ');
    const std::vector<Case> cases{
        // Parks' notes: column 3, 78 columns of room.
        {"parks",
         {"Park", "", "", " " + run},
         {"Park", "   " + run.substr(0, 77), "  " + run.substr(77)}},
        {"parks",
         {"Park", "", "", "  " + run},
         {"Park", "    " + run.substr(0, 76), "  " + run.substr(76)}},
        {"parks",
         {"Park", "", "", "  ab " + run},
         {"Park", "    ab", "  " + run.substr(0, 78), "  " + run.substr(78)}},
        // Hotels' addresses: column 28, 53 columns of room, the phone at column 56 after them.
        {"hotels",
         {"Hotel", "  " + run.substr(0, 60), "(212) 555-0100", ""},
         {"Hotel" + std::string(22, ' ') + "  " + run.substr(0, 51),
          pad27 + run.substr(0, 9) + std::string(19, ' ') + "(212) 555-0100"}},
    };
    for (const Case& c : cases) {
        const std::vector<ListingRecords> shown{{&named(c.listing), {c.record}}};
        const std::vector<std::string> lines = linesOf(recordsAsText(shown));
        ASSERT_GT(lines.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.lines)
            << c.listing << ": " << c.record.note << c.record.address;
    }
}

TEST(CsvFormat, ACellASpreadsheetWouldTakeForAFormulaBeginsWithAQuote) {
    struct Case {
        std::string_view text;
        std::string cell;
    };
    const std::vector<Case> cases = {
        {"=1+2", "'=1+2"},
        {"+1 212 555 0100", "'+1 212 555 0100"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},        // quoted too, for its line end
        {"=A1,B1", "\"'=A1,B1\""},  // the quote goes inside the quotes
        {"a=b-c", "a=b-c"},         // only the first character counts
        {" =x", " =x"},
        {"", ""},
        {"Say \"hi\"", "\"Say \"\"hi\"\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(csvCell(c.text), c.cell) << c.text;

    // Only CSV guards the cell; text and JSON keep the value as it is.
    const std::vector<ListingRecords> shown{
        {&named("bus"), {{"=HYPERLINK(\"http://x\")", "", "+1 800 555 0100", ""}}}};
    EXPECT_EQ(recordsAsCsv(shown),
              "listing,name,address,phone,note\r\n"
              "bus,\"'=HYPERLINK(\"\"http://x\"\")\",,'+1 800 555 0100,\r\n");
    EXPECT_EQ(nlohmann::json::parse(recordsAsJson(shown))[0]["name"], "=HYPERLINK(\"http://x\")");
    EXPECT_NE(recordsAsText(shown).find("\n=HYPERLINK(\"http://x\")"), std::string::npos);
}

TEST(ListingsFormat, TextColumnsAreSeparatedByOneTab) {
    const std::vector<std::string> lines = linesOf(listingsAsText(namedListings));
    ASSERT_EQ(lines.size(), 1 + namedListings.size());
    EXPECT_EQ(lines[0], "NAME\tTITLE\tRECORDS\tALIASES");
    EXPECT_EQ(lines[3], "parks\tPARKS AND BEACHES\t6\t");
    EXPECT_EQ(lines[14], "airlines\tAIRPORTS\t21\tairports transportation");

    const nlohmann::json listed = nlohmann::json::parse(listingsAsJson(namedListings));
    ASSERT_EQ(listed.size(), namedListings.size());
    EXPECT_EQ(listed[13], nlohmann::json::parse(R"({"name": "airlines", "title": "AIRPORTS",
        "records": 21, "aliases": ["airports", "transportation"]})"));
    EXPECT_EQ(listed[0]["aliases"], nlohmann::json::array());
}

}  // namespace
}  // namespace kestrova::testing
