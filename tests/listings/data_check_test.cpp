// The data checker on small broken data sets in the memory file system, and the velcheck
// program's exit statuses on generated data directories.
#include "listings/check_report.hpp"
#include "listings/listing_checker.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "listings/all_listings.hpp"
#include "platform/posix_file_system.hpp"
#include "runtime/data_channel.hpp"
#include "tests/listings/listing_fixture.hpp"

namespace kestrova::testing {
namespace {

constexpr FileRole allRoles[] = {FileRole::Name, FileRole::Address, FileRole::Phone,
                                 FileRole::Note};

// A problem as the tests compare it: its kind, file, field and line.
struct Seen {
    ProblemKind kind;
    std::string file;
    int field = 0;
    int line = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Seen& seen) {
        return out << "{kind " << static_cast<int>(seen.kind) << ", " << seen.file << ", field "
                   << seen.field << ", line " << seen.line << "}";
    }
};

std::vector<Seen> seen(const ListingCheck& check) {
    std::vector<Seen> all;
    for (const DataProblem& p : check.problems)
        all.push_back(Seen{p.kind, p.file, p.field, p.line});
    return all;
}

std::string textOf(const ListingCheck& check, ProblemKind kind) {
    for (const DataProblem& p : check.problems)
        if (p.kind == kind) return p.text;
    return "(no such problem)";
}

struct DataSet {
    MemoryFileSystem files;

    void put(std::string_view name, const std::vector<std::string>& fields) {
        putRaw(name, dataFile(fields));
    }
    void putRaw(std::string_view name, std::string bytes) {
        files.files["/guide/" + std::string(name)] = std::move(bytes);
    }
    void remove(std::string_view name) { files.files.erase("/guide/" + std::string(name)); }
    // Every present file of the row with generated fields.
    void putListing(const ListingDef& def) {
        for (FileRole role : allRoles)
            if (def.hasFile(role)) put(def.file(role), generatedFields(role, def.recordCount));
    }
    // One file of the row with `count` generated fields, field `k` (1-based, 0: none) replaced.
    void putFile(const ListingDef& def, FileRole role, int count, int k = 0,
                 const std::string& text = {}) {
        std::vector<std::string> fields = generatedFields(role, count);
        if (k > 0) fields[static_cast<std::size_t>(k - 1)] = text;
        put(def.file(role), fields);
    }
    ListingCheck check(const ListingDef& def) { return checkListing(files, def); }
};

TEST(DataCheck, GeneratedFilesOfEveryListingAreCleanAndNamedByTheirBanners) {
    DataSet data;
    for (const ListingDef* def : allListings) data.putListing(*def);
    const CheckReport report = checkListings(data.files, allListings);

    ASSERT_EQ(report.listings.size(), allListings.size());
    EXPECT_TRUE(report.clean());
    std::set<std::string> titles;
    for (const ListingCheck& check : report.listings) {
        EXPECT_TRUE(check.clean()) << check.title;
        titles.insert(check.title);
    }
    EXPECT_EQ(titles.size(), allListings.size());
    EXPECT_EQ(listingTitle(hotelListing), "HOTELS");
    EXPECT_EQ(listingTitle(offBroadwayListing), "OFF-BROADWAY THEATERS");
    EXPECT_EQ(listingTitle(zooListing), "ZOOS AND AQUARIUMS");
    EXPECT_EQ(listingTitle(museumListing), "MUSEUMS");

    const std::string text = formatReport(report);
    // Titles are padded to the longest, "OFF-BROADWAY THEATERS", and two blanks.
    EXPECT_NE(text.find("\nHOTELS" + std::string(17, ' ') + "ok (47 records)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("16 listings checked: 16 ok, 0 would fail, 0 would run with problems; "
                        "no problems found.\n"),
              std::string::npos)
        << text;
}

// The verdict is the guide's own first failure (every file is opened before any is read, the
// read statements run in plan order); the problem lines still name every file at fault.
TEST(DataCheck, FailsWhereTheGuideWouldAndNamesEveryFileAtFault) {
    struct Case {
        const char* what;
        const ListingDef* def;
        void (*setUp)(DataSet&);
        std::string failure;
        std::vector<Seen> problems;
    };
    const std::vector<Case> cases{
        {"a missing file fails at the open, before a short file is read",
         &hotelListing,
         [](DataSet& d) {
             d.putFile(hotelListing, FileRole::Address, 45);
             d.remove("HOTELFON.DAT");
         },
         "HOTELFON.DAT is missing (File not found)",
         {{ProblemKind::RunsOut, "HOTELADD.DAT"}, {ProblemKind::CannotOpen, "HOTELFON.DAT"}}},
        {"a short file names the field and the read statement",
         &hotelListing,
         [](DataSet& d) { d.putFile(hotelListing, FileRole::Address, 45); },
         "HOTELADD.DAT runs out at field 46 (read statement 4 of 4: 2 fields)",
         {{ProblemKind::RunsOut, "HOTELADD.DAT"}}},
        {"an empty file runs out at its first field",
         &hotelListing,
         [](DataSet& d) { d.putRaw("HOTEL.DAT", ""); },
         "HOTEL.DAT runs out at field 1 (read statement 1 of 4: 15 fields)",
         {{ProblemKind::RunsOut, "HOTEL.DAT"}}},
        {"files read in turns: the address file is found short before the name file",
         &broadwayListing,
         [](DataSet& d) {
             d.putFile(broadwayListing, FileRole::Name, 20);
             d.putFile(broadwayListing, FileRole::Address, 10);
         },
         "BWAYADD.DAT runs out at field 11 (read statement 1 of 3: 14 fields)",
         {{ProblemKind::RunsOut, "BWAY.DAT"}, {ProblemKind::RunsOut, "BWAYADD.DAT"}}},
        {"a read error of the file system",
         &hotelListing,
         [](DataSet& d) {
             d.files.readFailures["/guide/HOTEL.DAT"] = {100, Refusal::DeviceFailed};
         },
         "HOTEL.DAT cannot be read at field 13 (read statement 1 of 4: 15 fields): "
         "Device I/O error",
         {{ProblemKind::ReadFails, "HOTEL.DAT"}}},
    };
    for (const Case& c : cases) {
        DataSet data;
        data.putListing(*c.def);
        c.setUp(data);
        const ListingCheck check = data.check(*c.def);
        EXPECT_EQ(check.failure, std::optional<std::string>(c.failure)) << c.what;
        EXPECT_EQ(seen(check), c.problems) << c.what;
    }

    DataSet data;
    data.putListing(broadwayListing);
    data.putFile(broadwayListing, FileRole::Name, 20);
    EXPECT_EQ(textOf(data.check(broadwayListing), ProblemKind::RunsOut),
              "runs out at field 21 (read statement 2 of 3: 12 fields): it holds 20 fields, the "
              "listing reads 33");
}

TEST(DataCheck, CountsFieldsBeyondTheRecordsWithoutFailingTheListing) {
    DataSet data;
    data.putListing(hotelListing);
    data.putFile(hotelListing, FileRole::Phone, 49);
    data.putRaw("HOTEL.DAT", dataFile(generatedFields(FileRole::Name, 47)) + "\r\n");
    const ListingCheck check = data.check(hotelListing);

    EXPECT_FALSE(check.failure);
    EXPECT_FALSE(check.clean());
    ASSERT_EQ(check.problems.size(), 2u);
    EXPECT_EQ(check.problems[0].file, "HOTEL.DAT");
    EXPECT_EQ(check.problems[0].text,
              "has 1 field beyond the 47 records (field 48, empty), never shown");
    EXPECT_EQ(check.problems[1].file, "HOTELFON.DAT");
    EXPECT_EQ(check.problems[1].text,
              "has 2 fields beyond the 47 records (fields 48 to 49), never shown");
}

// Each field is seen from its own column: the name from column 1, the address from the
// address column, the phone from column 56, the note from column 1 of its own row.
TEST(DataCheck, FindsFieldsThatBreakTheColumns) {
    struct Case {
        const ListingDef* def;
        FileRole role;
        std::size_t length;
        std::optional<ProblemKind> kind;
        std::string text = {};  // checked when given
    };
    using K = ProblemKind;
    const std::vector<Case> cases{
        // Hotels: address column 28, phone column 56.
        {&hotelListing, FileRole::Name, 26, {}},
        {&hotelListing, FileRole::Name, 27, K::NoBlankBefore,
         "name of 27 characters ends in column 27, with no blank before column 28"},
        {&hotelListing, FileRole::Name, 28, K::PushesNextColumn,
         "name of 28 characters pushes the address onto the next row"},
        {&hotelListing, FileRole::Name, 80, K::PushesNextColumn},
        {&hotelListing, FileRole::Name, 81, K::DoesNotFit,
         "name of 81 characters does not fit in columns 1 to 80 and goes onto the next row"},
        {&hotelListing, FileRole::Address, 27, {}},
        {&hotelListing, FileRole::Address, 28, K::NoBlankBefore},
        {&hotelListing, FileRole::Address, 29, K::PushesNextColumn,
         "address of 29 characters pushes the phone onto the next row"},
        {&hotelListing, FileRole::Address, 54, K::DoesNotFit,
         "address of 54 characters does not fit in columns 28 to 80 and goes onto the next row"},
        {&hotelListing, FileRole::Phone, 25, {}},
        {&hotelListing, FileRole::Phone, 26, K::DoesNotFit},
        // Restaurants: address column 29.
        {&restaurantListing, FileRole::Name, 27, {}},
        {&restaurantListing, FileRole::Name, 28, K::NoBlankBefore},
        {&restaurantListing, FileRole::Name, 29, K::PushesNextColumn},
        // Airlines: a name and a phone, with the tab to column 28 between them.
        {&airlineListing, FileRole::Name, 26, {}},
        {&airlineListing, FileRole::Name, 27, K::NoBlankBefore,
         "name of 27 characters ends in column 27, with no blank before column 28"},
        {&airlineListing, FileRole::Name, 28, K::PushesNextColumn,
         "name of 28 characters pushes the phone onto the next row"},
        {&airlineListing, FileRole::Phone, 25, {}},
        {&airlineListing, FileRole::Phone, 26, K::DoesNotFit},
        // Neighborhoods: a name and an address from column 25, nothing after it.
        {&neighborhoodListing, FileRole::Name, 23, {}},
        {&neighborhoodListing, FileRole::Name, 25, K::PushesNextColumn},
        {&neighborhoodListing, FileRole::Address, 56, {}},
        {&neighborhoodListing, FileRole::Address, 57, K::DoesNotFit},
        // Notes: one row of 80 columns.
        {&landmarkListing, FileRole::Note, 80, {}},
        {&landmarkListing, FileRole::Note, 81, K::NoteTooLong,
         "note of 81 characters is longer than one row of 80"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.def->file(c.role)) + " field of " +
                                 std::to_string(c.length) + " characters";
        DataSet data;
        data.putListing(*c.def);
        data.putFile(*c.def, c.role, c.def->recordCount, 3, std::string(c.length, 'x'));
        const ListingCheck check = data.check(*c.def);
        EXPECT_FALSE(check.failure) << what;
        if (!c.kind) {
            EXPECT_TRUE(check.clean()) << what;
            continue;
        }
        const std::vector<Seen> expected{Seen{*c.kind, std::string(c.def->file(c.role)), 3}};
        EXPECT_EQ(seen(check), expected) << what;
        if (!c.text.empty()) {
            EXPECT_EQ(textOf(check, *c.kind), c.text) << what;
        }
    }
}

// A field short enough for its room that holds a byte moving the cursor off its row is told
// apart from one that is too long: a name as not fitting, a note as too long (and the byte is
// listed as a control byte).
TEST(DataCheck, FindsFieldsThatAControlByteTakesOffTheirRow) {
    struct Case {
        const ListingDef* def;
        FileRole role;
        std::string text;
        ProblemKind kind;
        std::string expected;
    };
    const Case cases[] = {
        {&hotelListing, FileRole::Name, "Na\x1fme", ProblemKind::DoesNotFit,
         "name holds a line end or control byte that takes it off its row"},
        {&landmarkListing, FileRole::Note, "A\x0bnote", ProblemKind::NoteTooLong,
         "note holds a line end or control byte that takes it off its row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        DataSet data;
        data.putListing(*c.def);
        data.putFile(*c.def, c.role, c.def->recordCount, 4, c.text);
        const ListingCheck check = data.check(*c.def);
        const std::string file(c.def->file(c.role));
        const std::vector<Seen> expected{{ProblemKind::ControlByte, file, 4, 4}, {c.kind, file, 4}};
        EXPECT_EQ(seen(check), expected);
        EXPECT_EQ(textOf(check, c.kind), c.expected);
    }
}

TEST(DataCheck, FindsBadBytesByLineAndByTheFieldTheReaderPutsThemIn) {
    std::vector<std::string> names = generatedFields(FileRole::Name, 47);
    auto join = [](const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i < to; ++i) text += lines[i] + "\r\n";
        return text;
    };
    using K = ProblemKind;
    {
        // Line 3 ends with LF alone: lines 3 and 4 become field 3, and the file runs out.
        DataSet data;
        data.putListing(hotelListing);
        data.putRaw("HOTEL.DAT", join(names, 0, 2) + names[2] + "\n" + join(names, 3, 47));
        const ListingCheck check = data.check(hotelListing);
        EXPECT_EQ(check.failure,
                  std::optional<std::string>(
                      "HOTEL.DAT runs out at field 47 (read statement 4 of 4: 2 fields)"));
        EXPECT_EQ(seen(check), (std::vector<Seen>{{K::RunsOut, "HOTEL.DAT"},
                                                  {K::LfOnlyLineEnd, "HOTEL.DAT", 3, 3}}));
    }
    {
        // A tab at the start of line 5 (dropped from the value) and a bell inside line 9.
        DataSet data;
        data.putListing(hotelListing);
        names[4] = "\t" + names[4];
        names[8] = "Na\x07me 9";
        data.put("HOTEL.DAT", names);
        const ListingCheck check = data.check(hotelListing);
        EXPECT_FALSE(check.failure);
        EXPECT_EQ(seen(check), (std::vector<Seen>{{K::ControlByte, "HOTEL.DAT", 5, 5},
                                                  {K::ControlByte, "HOTEL.DAT", 9, 9}}));
        EXPECT_EQ(textOf(check, K::ControlByte), "control byte 0x09 (tab)");
        names = generatedFields(FileRole::Name, 47);
    }
    {
        // An end-of-file marker after line 10 hides the rest; one as the last byte is harmless.
        DataSet data;
        data.putListing(hotelListing);
        data.putRaw("HOTEL.DAT", join(names, 0, 10) + "\x1A" + join(names, 10, 47));
        data.putRaw("HOTELADD.DAT", dataFile(generatedFields(FileRole::Address, 47)) + "\x1A");
        const ListingCheck check = data.check(hotelListing);
        EXPECT_EQ(check.failure,
                  std::optional<std::string>(
                      "HOTEL.DAT runs out at field 11 (read statement 1 of 4: 15 fields)"));
        EXPECT_EQ(seen(check), (std::vector<Seen>{{K::RunsOut, "HOTEL.DAT"},
                                                  {K::EndMarkerBeforeEnd, "HOTEL.DAT", 0, 11}}));
        const std::string rest = join(names, 10, 47);
        EXPECT_EQ(textOf(check, K::EndMarkerBeforeEnd),
                  "an end-of-file marker (0x1A) at byte " +
                      std::to_string(join(names, 0, 10).size() + 1) +
                      " ends the file after field 10: the " + std::to_string(rest.size()) +
                      " bytes after it are never read");
    }
    {
        // A file with LF line ends only: three lines are listed, the rest counted; it is one
        // long field, and the file runs out at its second.
        DataSet data;
        data.putListing(hotelListing);
        std::string lfOnly;
        for (const std::string& name : names) lfOnly += name + "\n";
        data.putRaw("HOTEL.DAT", lfOnly);
        const ListingCheck check = data.check(hotelListing);
        EXPECT_EQ(check.failure,
                  std::optional<std::string>(
                      "HOTEL.DAT runs out at field 2 (read statement 1 of 4: 15 fields)"));
        EXPECT_EQ(seen(check), (std::vector<Seen>{{K::RunsOut, "HOTEL.DAT"},
                                                  {K::LfOnlyLineEnd, "HOTEL.DAT", 1, 1},
                                                  {K::LfOnlyLineEnd, "HOTEL.DAT", 1, 2},
                                                  {K::LfOnlyLineEnd, "HOTEL.DAT", 1, 3},
                                                  {K::LfOnlyLineEnd, "HOTEL.DAT"},
                                                  {K::DoesNotFit, "HOTEL.DAT", 1}}));
        EXPECT_EQ(check.problems[4].text, "has 44 more lines ending with LF alone");
    }
}

// Where a file holds more or fewer fields than lines, the line where they part is named.
TEST(DataCheck, FindsTheLineWhereFieldsAndLinesPart) {
    using K = ProblemKind;
    std::vector<std::string> addresses = generatedFields(FileRole::Address, 8);
    {
        DataSet data;
        data.putListing(storeListing);
        addresses[5] = "725 Fifth Avenue, Floor 2";
        data.put("STOREADD.DAT", addresses);
        const ListingCheck check = data.check(storeListing);
        EXPECT_FALSE(check.failure);
        EXPECT_EQ(seen(check), (std::vector<Seen>{{K::ExtraFields, "STOREADD.DAT"},
                                                  {K::FieldsOffLines, "STOREADD.DAT", 6, 6}}));
        EXPECT_EQ(textOf(check, K::FieldsOffLines),
                  "the line holds 2 fields (a comma outside double quotes?), so each later line "
                  "lands 1 record late");
    }
    {
        DataSet data;
        data.putListing(storeListing);
        addresses = generatedFields(FileRole::Address, 8);
        addresses[4] = "\"" + addresses[4];
        data.put("STOREADD.DAT", addresses);
        const ListingCheck check = data.check(storeListing);
        EXPECT_EQ(check.failure,
                  std::optional<std::string>(
                      "STOREADD.DAT runs out at field 6 (read statement 1 of 1: 8 fields)"));
        EXPECT_EQ(seen(check), (std::vector<Seen>{{K::RunsOut, "STOREADD.DAT"},
                                                  {K::FieldsOffLines, "STOREADD.DAT", 5, 5},
                                                  {K::DoesNotFit, "STOREADD.DAT", 5}}));
        EXPECT_EQ(textOf(check, K::FieldsOffLines),
                  "the field runs on over lines 5 to 8 (a double quote left open?)");
    }
}

// The checker reads each file once, as it comes: how the host cuts it into reads changes
// nothing, nor does a long stretch with nothing to report between the bytes at fault.
TEST(DataCheck, FindsTheSameWhateverTheSizesOfTheReads) {
    std::string names = dataFile(generatedFields(FileRole::Name, 47));
    names.insert(names.find("\r\n", 300), "\n\x07");  // an LF alone, then a bell
    std::string addresses = dataFile(generatedFields(FileRole::Address, 40));
    addresses += "\"" + std::string(5000, 'a') + "\r\n" + std::string(3000, '\0') + "\t\r";
    std::string phones = dataFile(generatedFields(FileRole::Phone, 47)) + "a,b\rc" +
                         std::string(20000, '\0') + "\x1A" + std::string(700, ' ') + "\x1A";
    std::string report;
    for (std::size_t chunk : {0, 1, 7, 239, 513}) {
        DataSet data;
        data.putListing(hotelListing);
        data.putRaw("HOTEL.DAT", names);
        data.putRaw("HOTELADD.DAT", addresses);
        data.putRaw("HOTELFON.DAT", phones);
        data.files.readChunk = chunk;
        CheckReport one;
        one.listings.push_back(data.check(hotelListing));
        if (chunk == 0) {
            report = formatReport(one);
            continue;
        }
        EXPECT_EQ(formatReport(one), report) << "reads of " << chunk << " bytes";
    }
    EXPECT_NE(report.find("HOTELFON.DAT has 19997 more control bytes"), std::string::npos)
        << report;
    EXPECT_NE(report.find("the field runs on over lines 41 to 42"), std::string::npos) << report;
}

TEST(DataCheck, ReportNamesTheListingThenEachProblemWithFileFieldAndRecord) {
    DataSet data;
    data.putListing(hotelListing);
    data.putFile(hotelListing, FileRole::Name, 47, 12, std::string(31, 'H'));
    data.putFile(hotelListing, FileRole::Address, 45);
    CheckReport report;
    report.listings.push_back(data.check(hotelListing));
    data.putListing(zooListing);
    data.putFile(zooListing, FileRole::Note, 7, 2, std::string(81, 'z'));
    report.listings.push_back(data.check(zooListing));

    EXPECT_EQ(
        formatReport(report),
        "HOTELS" + std::string(14, ' ') +
            "would fail: HOTELADD.DAT runs out at field 46 (read statement "
            "4 of 4: 2 fields)\n"
            "  HOTEL.DAT field 12 (record 12): name of 31 characters pushes the address onto "
            "the next row\n"
            "  HOTELADD.DAT runs out at field 46 (read statement 4 of 4: 2 fields): it holds "
            "45 fields, the listing reads 47\n"
            "ZOOS AND AQUARIUMS  runs, with 1 problem (7 records)\n"
            "  ZOONOTE.DAT field 2 (record 2): note of 81 characters is longer than one row of "
            "80\n"
            "\n"
            "2 listings checked: 0 ok, 1 would fail, 1 would run with problems; 3 problems in "
            "all.\n");
}

// The host's files of one folder, with the count of the bytes the reads of each file handed out.
class CountingFileSystem : public FileSystem {
public:
    explicit CountingFileSystem(std::string folder) : folder_(std::move(folder)) {}

    std::string currentDirectory() override { return folder_; }
    OpenResult openRead(const std::string& hostPath) override {
        OpenResult opened = inner_.openRead(hostPath);
        if (auto* file = std::get_if<std::unique_ptr<InputFile>>(&opened))
            *file = std::make_unique<Counted>(std::move(*file), read[hostPath]);
        return opened;
    }

    std::map<std::string, std::uint64_t> read;  // by host path

private:
    struct Counted : InputFile {
        Counted(std::unique_ptr<InputFile> file, std::uint64_t& count)
            : file(std::move(file)), count(count) {}
        ReadResult read(std::uint8_t* buffer, std::size_t size) override {
            const ReadResult result = file->read(buffer, size);
            count += result.count;
            return result;
        }
        std::unique_ptr<InputFile> file;
        std::uint64_t& count;
    };

    PosixFileSystem inner_;
    std::string folder_;
};

// A file the guide would stop reading at a field too long (a sparse file of gigabytes of NULs,
// in the records or after them, or a file of /proc that goes on and on) is read no further than
// that field: the bytes handed out stay within the records before it, the field's limit and
// one block, whatever the file's length. After an end-of-file marker only a bounded stretch is
// read, to tell that more follows.
TEST(DataCheck, ReadsAFileNoFurtherThanTheFieldItWouldFailAt) {
    char pattern[] = "/tmp/velcheck-sparse-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string records = dataFile(generatedFields(FileRole::Phone, 47));
    constexpr std::uintmax_t gigabytes = std::uintmax_t{4} << 30;
    struct Case {
        const char* what;
        void (*make)(const std::filesystem::path& file, const std::string& records);
        std::uint64_t before;  // the bytes of the fields read before the one that fails
        std::optional<std::string> failure;
        std::string problem;
        std::string marker = "(no such problem)";
    };
    const Case cases[] = {
        {"a sparse file of NULs",
         [](const std::filesystem::path& file, const std::string&) {
             std::ofstream{file};
             std::filesystem::resize_file(file, gigabytes);
         },
         0,
         "HOTELFON.DAT cannot be read at field 1 (read statement 1 of 4: 15 fields): Illegal "
         "function call",
         "cannot be read at field 1 (read statement 1 of 4: 15 fields): Illegal function call; "
         "the rest of the file is not checked"},
        {"the records, then a sparse stretch of NULs",
         [](const std::filesystem::path& file, const std::string& fields) {
             std::ofstream(file, std::ios::binary) << fields;
             std::filesystem::resize_file(file, gigabytes);
         },
         records.size(), std::nullopt,
         "cannot be read at field 48, beyond the records: Illegal function call; the rest of "
         "the file is not checked"},
        {"a marker, then a sparse stretch",
         [](const std::filesystem::path& file, const std::string& fields) {
             std::ofstream(file, std::ios::binary) << fields << "\x1A";
             std::filesystem::resize_file(file, gigabytes);
         },
         records.size() + 1 + ByteScanner::bytesCheckedAfterMarker, std::nullopt,
         "(no such problem)",
         "an end-of-file marker (0x1A) at byte " + std::to_string(records.size() + 1) +
             " ends the file after field 47: more than " +
             std::to_string(ByteScanner::bytesCheckedAfterMarker) +
             " bytes after it are never read"},
        {"a link to /proc/self/pagemap",
         [](const std::filesystem::path& file, const std::string&) {
             std::filesystem::create_symlink("/proc/self/pagemap", file);
         },
         0,
         "HOTELFON.DAT cannot be read at field 1 (read statement 1 of 4: 15 fields): Illegal "
         "function call",
         "cannot be read at field 1 (read statement 1 of 4: 15 fields): Illegal function call; "
         "the rest of the file is not checked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (FileRole role : allRoles)
            if (hotelListing.hasFile(role))
                std::ofstream(dir / std::string(hotelListing.file(role)), std::ios::binary)
                    << dataFile(generatedFields(role, hotelListing.recordCount));
        const std::filesystem::path phones = dir / "HOTELFON.DAT";
        std::filesystem::remove(phones);
        c.make(phones, records);

        CountingFileSystem files(dir.string());
        const ListingCheck check = checkListing(files, hotelListing);
        EXPECT_EQ(check.failure, c.failure);
        EXPECT_EQ(textOf(check, ProblemKind::ReadFails), c.problem);
        EXPECT_EQ(textOf(check, ProblemKind::EndMarkerBeforeEnd), c.marker);
        EXPECT_LE(files.read[phones.string()],
                  c.before + DataChannel::maxFieldLength + 3 + DataChannel::blockSize);
        EXPECT_EQ(files.read[(dir / "HOTEL.DAT").string()],
                  dataFile(generatedFields(FileRole::Name, 47)).size());
    }
    std::filesystem::remove_all(dir);
}

// The real program on directories of generated files.
class VelcheckProgram : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velcheck-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        for (const ListingDef* def : allListings)
            for (FileRole role : allRoles)
                if (def->hasFile(role))
                    std::ofstream(dir / std::string(def->file(role)), std::ios::binary)
                        << dataFile(generatedFields(role, def->recordCount));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the shell command, keeping its standard output; returns the exit status.
    int run(const std::string& command) {
        output.clear();
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return -1;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string program = KESTROVA_TEST_BIN_DIR "/../bin/velcheck";
    std::filesystem::path dir;
    std::string output;
};

TEST_F(VelcheckProgram, ExitsWith0WhenCleanWith1OnAProblemAnd2ForADirectoryItCannotRead) {
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the velcheck target first";

    EXPECT_EQ(run("'" + program + "' '" + dir.string() + "'"), 0) << output;
    EXPECT_NE(output.find("no problems found."), std::string::npos) << output;

    std::filesystem::remove(dir / "ZOONOTE.DAT");
    EXPECT_EQ(run("'" + program + "' '" + dir.string() + "'"), 1) << output;
    EXPECT_NE(output.find("ZOOS AND AQUARIUMS     would fail: ZOONOTE.DAT is missing (File not "
                          "found)"),
              std::string::npos)
        << output;

    EXPECT_EQ(run("'" + program + "' '" + (dir / "nowhere").string() + "' 2>/dev/null"), 2)
        << output;
}

}  // namespace
}  // namespace kestrova::testing
