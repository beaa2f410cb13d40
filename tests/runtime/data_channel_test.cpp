// DataChannel on the memory file system: the field rules as one table of file bytes and reads,
// the grouping of reads into statements, name resolution, the open checks in their order,
// every failure row the host reports, and the allocation failures 7 and 14.
#include "runtime/data_channel.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "runtime/run_time_error.hpp"
#include "tests/support/test_rig.hpp"

// Allocations of at least this many bytes fail while it is non-zero: how a test shows the
// system running out of memory at one place.
namespace {
std::size_t gFailAllocationsFrom = 0;
}

// These replace the library's own pair, so malloc and free do match here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (gFailAllocationsFrom != 0 && size >= gFailAllocationsFrom) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace kestrova {
namespace {

using namespace std::string_literals;
using testing::MemoryFileSystem;

constexpr std::string_view testFile = "/guide/TEST.DAT";

// The values read and the error that stopped the reads (0 for none).
struct Outcome {
    std::vector<std::string> values;
    int error = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "{";
    for (const std::string& v : outcome.values) *out << ::testing::PrintToString(v) << " ";
    *out << "error " << outcome.error << "}";
}

// Reads the file by the statements given (field counts), on a fresh channel table.
Outcome readByStatements(const std::string& bytes, const std::vector<int>& statements,
                         std::size_t readChunk = 0) {
    MemoryFileSystem files;
    files.files[std::string(testFile)] = bytes;
    files.readChunk = readChunk;
    DataChannel channels(files);
    channels.openInput(1, "TEST.DAT");
    Outcome outcome;
    for (int count : statements) {
        std::vector<std::string> destinations(static_cast<std::size_t>(count));
        const FieldsRead read = channels.readFieldsUntilFailure(1, destinations);
        for (std::size_t i = 0; i < read.filled; ++i)
            outcome.values.push_back(std::move(destinations[i]));
        if (read.failure) {
            outcome.error = read.failure->number;
            break;
        }
    }
    return outcome;
}

struct FieldCase {
    std::string_view label;
    std::string bytes;
    int reads;
    Outcome expected;
};

std::vector<FieldCase> fieldCases() {
    const std::string x511(511, 'x');
    const std::string x510(510, 'x');
    return {
        {"blanks around a value", "  Plaza Hotel   \r\n", 1, {{"Plaza Hotel"}}},
        {"a comma splits a line",
         "1 Fifth Avenue, Suite 12\r\n",
         2,
         {{"1 Fifth Avenue", "Suite 12"}}},
        {"quotes keep a comma",
         "\"1 Fifth Avenue, Suite 12\"\r\n",
         2,
         {{"1 Fifth Avenue, Suite 12"}, 62}},
        {"quotes keep blanks", "\"  Park\"\r\n", 1, {{"  Park"}}},
        {"quotes keep trailing blanks", "\"Park  \" \r\n", 1, {{"Park  "}}},
        {"an empty line", "A\r\n\r\nB\r\n", 3, {{"A", "", "B"}}},
        {"a line of blanks", "A\r\n   \r\nB\r\n", 3, {{"A", "", "B"}}},
        {"no final line end", "A\r\nB", 3, {{"A", "B"}, 62}},
        {"one field fewer than the reads", "A\r\nB\r\n", 3, {{"A", "B"}, 62}},
        {"an empty file", "", 1, {{}, 62}},
        {"blanks only at the end", "A\r\n   ", 2, {{"A"}, 62}},
        {"a marker ends the file",
         "AB\x1A"
         "CD\r\nEF\r\n",
         2,
         {{"AB"}, 62}},
        {"a marker at a line start",
         "A\r\n\x1A"
         "B\r\n",
         2,
         {{"A"}, 62}},
        {"a marker inside quotes",
         "\"A,B\x1A"
         "C\"\r\n",
         2,
         {{"A,B"}, 62}},
        {"line feeds alone join lines", "A\nB\n", 2, {{"AB"}, 62}},
        {"line feeds and a CR after them", "A\n\n\rB\r\nC", 2, {{"AB", "C"}}},
        {"tabs: dropped before, kept after", "\tA\t\r\n", 1, {{"A\t"}}},
        {"text after a closing quote", "\"A\"B\r\n", 2, {{"A", "B"}}},
        {"blanks and a comma after a quote", "\"A\"  , B\r\n", 2, {{"A", "B"}}},
        {"blanks and a line end after a quote", "\"A\"  \r\nB\r\n", 2, {{"A", "B"}}},
        {"line ends inside quotes", "\"A\r\nB\"\r\n", 1, {{"A\r\nB"}}},
        {"a quote never closed", "\"AB\r\n", 2, {{"AB\r\n"}, 62}},
        {"NUL is never collected", "A\0B\r\n\"C\0D\"\r\n"s, 2, {{"AB", "CD"}}},
        {"CR alone ends a line", "A\rB\r", 3, {{"A", "B"}, 62}},
        {"a quote inside a value", "A\"B\"\r\n", 1, {{"A\"B\""}}},
        {"a quote after a tab starts a quoted value", "\t\"A\" B, C\r\n", 2, {{"A", "C"}}},
        {"a comma at the start and the end", ",A,\r\nB\r\n", 4, {{"", "A", "", "B"}}},
        {"CR LF split between blocks", x511 + "\r\nY\r\n", 2, {{x511, "Y"}}},
        {"the next field begins a block", "\"" + x510 + "\"B\r\n", 2, {{x510, "B"}}},
        {"32766 characters",
         std::string(32766, 'a') + "\r\nB",
         2,
         {{std::string(32766, 'a'), "B"}}},
        {"32767 characters", std::string(32767, 'a') + "\r\n", 1, {{}, 5}},
        {"blanks count while collected", std::string(32760, 'a') + std::string(7, ' '), 1, {{}, 5}},
        {"the opening quote counts", "\"" + std::string(32766, 'a') + "\"", 1, {{}, 5}},
        {"the closing quote, CR and LF are free",
         "\"" + std::string(32765, 'a') + "\"\r\n",
         1,
         {{std::string(32765, 'a')}}},
        // Every byte a field consumes counts, collected or not, so no file makes a read long.
        {"blanks before a field count",
         "   " + std::string(32763, 'a') + "\r\n",
         1,
         {{std::string(32763, 'a')}}},
        {"blanks before a field count, one too many", "   " + std::string(32764, 'a'), 1, {{}, 5}},
        {"blanks up to the end count", std::string(32767, ' '), 1, {{}, 5}},
        {"NULs count", "A" + std::string(32766, '\0') + "\r\n", 1, {{}, 5}},
        {"NULs inside quotes count", "\"" + std::string(32766, '\0') + "\"", 1, {{}, 5}},
        {"line feeds count", "A" + std::string(32765, '\n') + "\rB", 2, {{}, 5}},
        {"blanks after a closing quote count",
         "\"A\"" + std::string(32765, ' ') + "\r\n",
         1,
         {{}, 5}},
    };
}

// Each case read as one statement, as single reads, and through reads of one byte at a time:
// the grouping and the host's block sizes change nothing.
TEST(DataChannelFields, FollowTheFieldRules) {
    for (const FieldCase& c : fieldCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(readByStatements(c.bytes, {c.reads}), c.expected);
        EXPECT_EQ(readByStatements(c.bytes, std::vector<int>(static_cast<std::size_t>(c.reads), 1)),
                  c.expected);
        EXPECT_EQ(readByStatements(c.bytes, {c.reads}, 1), c.expected);
    }
}

// A listing of 47 records read as statements of 15, 15, 15 and 2 fields gets what 47 single
// reads get: a statement's end skips nothing.
TEST(DataChannelFields, StatementsDoNotChangeTheLayout) {
    struct Form {
        std::string_view written;
        std::string_view value;
    };
    constexpr Form forms[] = {{"Name %", "Name %"},
                              {"\"Name, %\"", "Name, %"},
                              {"  Name %  ", "Name %"},
                              {"\tName %", "Name %"},
                              {"Name \"%\"", "Name \"%\""}};
    std::string bytes;
    std::vector<std::string> expected;
    for (int k = 1; k <= 47; ++k) {
        const Form& form = forms[k % 5];
        std::string line(form.written), value(form.value);
        line.replace(line.find('%'), 1, std::to_string(k));
        value.replace(value.find('%'), 1, std::to_string(k));
        // Some records share a line, split by a comma.
        bytes += line + (k % 7 == 0 ? "," : "\r\n");
        expected.push_back(value);
    }
    const Outcome grouped = readByStatements(bytes, {15, 15, 15, 2});
    EXPECT_EQ(grouped, (Outcome{expected, 0}));
    EXPECT_EQ(readByStatements(bytes, std::vector<int>(47, 1)), grouped);
}

TEST(DataChannelFields, AtEndEveryReadFailsWhateverFollowsTheMarker) {
    testing::Rig rig;
    rig.files.files["/guide/END.DAT"] =
        "A\x1A"
        "B\r\nC\r\n";
    rig.runtime.channels.openInput(3, "END.DAT");
    EXPECT_EQ(rig.runtime.channels.readField(3), "A");
    for (int i = 0; i < 3; ++i) {
        try {
            rig.runtime.channels.readField(3);
            ADD_FAILURE() << "read past the end";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number, 62);
        }
    }
}

// The raising statement stores what it read before the failure and leaves the rest alone; the
// count of consumed bytes stops before an un-read character and before the end marker.
TEST(DataChannelFields, AFailedStatementKeepsWhatItStored) {
    testing::Rig rig;
    rig.files.files["/guide/TWO.DAT"] =
        "  A\r\n\"B\"C\r\nD\x1A"
        "E\r\n";
    DataChannel& channels = rig.runtime.channels;
    channels.openInput(4, "TWO.DAT");
    EXPECT_EQ(channels.bytesConsumed(4), 0u);
    EXPECT_EQ(channels.readField(4), "A");
    EXPECT_EQ(channels.bytesConsumed(4), 5u);
    EXPECT_EQ(channels.readField(4), "B");
    EXPECT_EQ(channels.bytesConsumed(4), 8u);  // C is un-read: it begins the next field
    std::vector<std::string> destinations(4, "untouched");
    try {
        channels.readFields(4, destinations);
        ADD_FAILURE() << "read past the end";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number, 62);
    }
    EXPECT_EQ(destinations, (std::vector<std::string>{"C", "D", "untouched", "untouched"}));
    EXPECT_EQ(channels.bytesConsumed(4), 12u);
    try {
        (void)channels.bytesConsumed(5);
        ADD_FAILURE() << "a channel not open";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number, 52);
    }
}

struct ResolutionCase {
    std::string_view currentDirectory;
    std::string_view name;
    std::string_view resolved;
    std::string_view hostPath;
};

TEST(DataChannelNames, ResolveAgainstTheCurrentDirectory) {
    constexpr ResolutionCase cases[] = {
        {"/guide", "hotel.dat", "C:\\GUIDE\\HOTEL.DAT", "/guide/HOTEL.DAT"},
        {"/Home/ann", "data/Museum.dat", "C:\\HOME\\ANN\\DATA\\MUSEUM.DAT",
         "/Home/ann/DATA/MUSEUM.DAT"},
        {"/guide", "..\\zoo.dat", "C:\\ZOO.DAT", "/ZOO.DAT"},
        {"/guide", "\\data\\.\\x.dat", "C:\\DATA\\X.DAT", "/DATA/X.DAT"},
        {"/guide", "/data/../x.dat", "C:\\X.DAT", "/X.DAT"},
        {"/guide", "c:x.dat", "C:\\GUIDE\\X.DAT", "/guide/X.DAT"},
        {"/guide", "C:/x.dat", "C:\\X.DAT", "/X.DAT"},
        {"/", "..\\..\\x", "C:\\X", "/X"},
        {"/guide", "a//b\\\\c", "C:\\GUIDE\\A\\B\\C", "/guide/A/B/C"},
        {"/guide", "caf\xe9 au lait.dat", "C:\\GUIDE\\CAF\xe9 AU LAIT.DAT",
         "/guide/CAF\xe9 AU LAIT.DAT"},
        {"/guide", ".", "C:\\GUIDE", "/guide"},
    };
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        const ResolvedName r = resolveFileName(c.name, c.currentDirectory);
        EXPECT_EQ(r.name, c.resolved);
        EXPECT_EQ(r.hostPath, c.hostPath);
    }
}

struct OpenCase {
    std::string_view label;
    int channel;
    std::string name;
    int error;
};

// Channel 5 holds HOTEL.DAT; OTHER.DAT is there and free. The host's own failures come from
// the fake: a real file system cannot be made to give them on demand.
TEST(DataChannelOpen, ChecksInOrderAndRaisesEachFailure) {
    const OpenCase cases[] = {
        {"empty name", 1, "", 52},
        {"empty name before the channel", 0, "", 52},
        {"channel 0", 0, "OTHER.DAT", 52},
        {"channel 256", 256, "OTHER.DAT", 52},
        {"channel -1", -1, "OTHER.DAT", 52},
        {"channel in use", 5, "OTHER.DAT", 55},
        {"channel in use before a missing file", 5, "MISSING.DAT", 55},
        {"same file on another channel", 6, "HOTEL.DAT", 55},
        {"same file, other spelling", 6, "hotel.dat", 55},
        {"same file, through the root", 6, "c:\\GUIDE\\x\\..\\Hotel.Dat", 55},
        {"missing file", 6, "MISSING.DAT", 53},
        {"drive A:", 6, "A:OTHER.DAT", 68},
        {"drive b: before a bad character", 6, "b:OT+HER.DAT", 68},
        {"drive before the channel", 0, "A:OTHER.DAT", 68},
        {"bad character before the channel", 0, "OT*ER.DAT", 64},
        {"a colon not after the drive", 6, "OTHER:DAT", 64},
        {"a colon after a digit", 6, "1:OTHER.DAT", 64},
        {"a control character", 6, "OTH\x01R.DAT", 64},
        {"a tab", 6, "OTH\tR.DAT", 64},
        {"a NUL", 6, "OTH\0R.DAT"s, 64},
        {"host: missing directory", 6, "LOST\\OTHER.DAT", 76},
        {"host: lock conflict", 6, "LOCKED.DAT", 70},
        {"host: access refused", 6, "REFUSED.DAT", 75},
        {"host: no medium", 6, "NOMEDIUM.DAT", 71},
        {"host: wrong medium", 6, "MEDIUM.DAT", 72},
        {"host: device failure", 6, "FAULT.DAT", 57},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.label);
        testing::Rig rig;
        rig.files.files = {{"/guide/HOTEL.DAT", "A\r\n"}, {"/guide/OTHER.DAT", "B\r\n"}};
        rig.files.openFailures = {{"/guide/LOST/OTHER.DAT", Refusal::PathNotFound},
                                  {"/guide/LOCKED.DAT", Refusal::InUse},
                                  {"/guide/REFUSED.DAT", Refusal::NoPermission},
                                  {"/guide/NOMEDIUM.DAT", Refusal::NoMedium},
                                  {"/guide/MEDIUM.DAT", Refusal::WrongMedium},
                                  {"/guide/FAULT.DAT", Refusal::DeviceFailed}};
        rig.runtime.channels.openInput(5, "HOTEL.DAT");
        try {
            rig.runtime.channels.openInput(c.channel, c.name);
            ADD_FAILURE() << "opened";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number, c.error);
        }
        EXPECT_EQ(rig.runtime.channels.openCount(), 1u);
        EXPECT_EQ(rig.files.openNow, 1);
    }
    for (const char bad : std::string_view("\"+,;<=>[]|*?")) {
        testing::Rig rig;
        try {
            rig.runtime.channels.openInput(1, std::string("A") + bad + ".DAT");
            ADD_FAILURE() << bad;
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number, 64) << bad;
        }
    }
}

TEST(DataChannelOpen, OpensWithoutReadingAndReadFailuresComeFromTheHost) {
    const std::pair<Refusal, int> failures[] = {
        {Refusal::DeviceFailed, 57}, {Refusal::InUse, 70},       {Refusal::NoPermission, 75},
        {Refusal::NoMedium, 71},     {Refusal::WrongMedium, 72}, {Refusal::NotRegularFile, 75},
        {Refusal::PathNotFound, 76}, {Refusal::NotFound, 53},    {Refusal::Other, 57},
    };
    for (const auto& [refusal, number] : failures) {
        SCOPED_TRACE(number);
        testing::Rig rig;
        rig.files.files["/guide/NOW.DAT"] = "A\r\n";
        rig.files.files["/guide/LATER.DAT"] = std::string(600, 'a') + "\r\nB\r\n";
        rig.files.readFailures["/guide/NOW.DAT"] = {0, refusal};
        rig.files.readFailures["/guide/LATER.DAT"] = {512, refusal};
        rig.runtime.channels.openInput(1, "NOW.DAT");  // nothing read yet
        rig.runtime.channels.openInput(2, "LATER.DAT");
        for (int channel : {1, 2}) {
            try {
                rig.runtime.channels.readField(channel);
                ADD_FAILURE() << channel;
            } catch (const RunTimeError& error) {
                EXPECT_EQ(error.number, number);
            }
        }
    }
}

TEST(DataChannelOpen, ReadingAChannelThatIsNotOpenIsBadFileNumber) {
    testing::Rig rig;
    rig.files.files["/guide/A.DAT"] = "A\r\n";
    std::vector<std::string> none;
    const auto numberOf = [&](auto read) {
        try {
            read();
        } catch (const RunTimeError& error) {
            return static_cast<int>(error.number);
        }
        return 0;
    };
    EXPECT_EQ(numberOf([&] { rig.runtime.channels.readField(1); }), 52);
    EXPECT_EQ(numberOf([&] { rig.runtime.channels.readFields(0, none); }), 52);
    EXPECT_EQ(numberOf([&] { rig.runtime.channels.readFields(300, none); }), 52);
    rig.runtime.channels.openInput(1, "A.DAT");
    EXPECT_EQ(numberOf([&] { rig.runtime.channels.readFields(1, none); }), 0);
    rig.runtime.channels.closeAll();
    EXPECT_EQ(numberOf([&] { rig.runtime.channels.readFields(1, none); }), 52);
}

TEST(DataChannelOpen, CloseAllClosesEveryFileAndFreesItsNumber) {
    testing::Rig rig;
    rig.files.files = {{"/guide/A.DAT", "A\r\n"}, {"/guide/B.DAT", "B\r\n"}};
    rig.runtime.channels.closeAll();  // none open: nothing happens
    rig.runtime.channels.openInput(1, "A.DAT");
    rig.runtime.channels.openInput(255, "B.DAT");
    EXPECT_EQ(rig.files.openNow, 2);
    rig.runtime.channels.closeAll();
    EXPECT_EQ(rig.files.openNow, 0);
    EXPECT_EQ(rig.runtime.channels.openCount(), 0u);
    // The numbers and the names are free again, and a file starts over.
    rig.runtime.channels.openInput(1, "B.DAT");
    rig.runtime.channels.openInput(255, "A.DAT");
    EXPECT_EQ(rig.runtime.channels.readField(255), "A");
}

// The address of a failure is the call that made it, the same every run.
TEST(DataChannelOpen, ErrorCarriesTheCallersAddress) {
    testing::Rig rig;
    std::uint32_t site = 0;
    const std::uint_least32_t line = __LINE__ + 2;
    try {
        rig.runtime.channels.openInput(1, "MISSING.DAT");
    } catch (const RunTimeError& error) {
        site = error.site;
    }
    EXPECT_EQ(site, siteOf(__FILE__, line));
}

// Every error of an open names the file as the program gave it; every error of a read names
// the file and the record read (the file's field, from 1); an error of no file names none.
TEST(DataChannelOpen, ErrorsNameTheFileAndTheRecord) {
    struct Case {
        const char* what;
        void (*act)(DataChannel&);
        int number;
        std::string file;
        int record;
    };
    const Case cases[] = {
        {"a missing file", [](DataChannel& c) { c.openInput(1, "missing.dat"); }, 53, "missing.dat",
         0},
        {"a channel in use",
         [](DataChannel& c) {
             c.openInput(1, "THREE.DAT");
             c.openInput(1, "LONG.DAT");
         },
         55, "LONG.DAT", 0},
        {"past the end",
         [](DataChannel& c) {
             c.openInput(2, "THREE.DAT");
             std::vector<std::string> fields(2);
             c.readFields(2, fields);
             c.readFields(2, fields);
         },
         62, "THREE.DAT", 4},
        {"a field too long",
         [](DataChannel& c) {
             c.openInput(3, "LONG.DAT");
             (void)c.readField(3);
             (void)c.readField(3);
         },
         5, "LONG.DAT", 2},
        {"a host's refusal",
         [](DataChannel& c) {
             c.openInput(4, "BAD.DAT");
             (void)c.readField(4);
         },
         57, "BAD.DAT", 1},
        {"a channel not open", [](DataChannel& c) { (void)c.readField(9); }, 52, "", 0},
    };
    for (const Case& c : cases) {
        testing::Rig rig;
        rig.files.files["/guide/THREE.DAT"] = "A\r\nB\r\nC\r\n";
        rig.files.files["/guide/LONG.DAT"] = "A\r\n" + std::string(40000, 'x');
        rig.files.files["/guide/BAD.DAT"] = "A\r\n";
        rig.files.readFailures["/guide/BAD.DAT"] = {0, Refusal::DeviceFailed};
        try {
            c.act(rig.runtime.channels);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.number, c.number) << c.what;
            EXPECT_EQ(error.file, c.file) << c.what;
            EXPECT_EQ(error.record, c.record) << c.what;
        }
    }
}

template <typename Action>
int errorWithAllocationsFrom(std::size_t size, Action action) {
    int number = 0;
    gFailAllocationsFrom = size;
    try {
        action();
    } catch (const RunTimeError& error) {
        number = error.number;
    } catch (...) {
        gFailAllocationsFrom = 0;
        throw;
    }
    gFailAllocationsFrom = 0;
    return number;
}

TEST(DataChannelMemory, NoRoomForAChannelIsOutOfMemory) {
    testing::Rig rig;
    rig.files.files["/guide/A.DAT"] = "A\r\n";
    // The channel with its 512-byte buffer is the one large allocation of an open.
    EXPECT_EQ(errorWithAllocationsFrom(DataChannel::blockSize,
                                       [&] { rig.runtime.channels.openInput(1, "A.DAT"); }),
              7);
    EXPECT_EQ(rig.runtime.channels.openCount(), 0u);
    EXPECT_EQ(rig.files.openNow, 0);  // the file was closed again
    rig.runtime.channels.openInput(1, "A.DAT");
    EXPECT_EQ(rig.runtime.channels.readField(1), "A");
}

TEST(DataChannelMemory, NoRoomForAFieldIsOutOfStringSpace) {
    testing::Rig rig;
    rig.files.files["/guide/A.DAT"] = std::string(3000, 'a') + "\r\nB\r\n";
    rig.runtime.channels.openInput(1, "A.DAT");
    EXPECT_EQ(errorWithAllocationsFrom(1024, [&] { rig.runtime.channels.readField(1); }), 14);
}

}  // namespace
}  // namespace kestrova
