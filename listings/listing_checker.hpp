// ListingChecker: reads the data files of one listing exactly as the listing engine would and
// tells whether the listing would run, and every problem of its files; checkListings does so
// for a list of listings. Reads only; never writes, creates or deletes a file, and never draws
// on the guide's screen.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "listings/byte_scanner.hpp"
#include "listings/check_report.hpp"
#include "listings/listing_def.hpp"
#include "listings/tapped_file_system.hpp"
#include "platform/file_system.hpp"
#include "runtime/data_channel.hpp"

namespace kestrova {

class ListingChecker {
public:
    ListingChecker(FileSystem& files, const ListingDef& def);

    // Opens and reads the files on a channel table of its own, in the engine's order, noting
    // the run-time error the guide would end with; reads on to the end of each file, unless a
    // read of it fails before its end (a field too long, a refusal of the host): nothing after
    // that is read. Looks at each file's bytes as they are read, and then at where each field
    // read lands on a page. Each file is read once, a block at a time.
    ListingCheck run();

private:
    struct FileState {
        bool opened = false;
        bool stopped = false;             // a read statement of it failed
        bool readFailed = false;          // a read of it failed before its end: read no more
        TappedFile* tap = nullptr;        // read by its channel, open until the check ends
        ByteScanner scanner;              // of its bytes, as they are read
        std::vector<std::string> values;  // the fields read, recordCount places
        int fieldsRead = 0;
        int statements = 0;  // read statements of this file in the plan
        int statementsMade = 0;
        std::optional<int> fieldsInFile;  // all of them, once the file has been read to its end
    };

    FileState& state(FileRole role) { return state_[roleIndex(role)]; }
    FileProblems& problems(FileRole role) { return problems_[roleIndex(role)]; }
    void fail(FileRole role, const std::string& how);
    void open();
    // One field of the file into `destination`; the failure, if any.
    std::optional<RunTimeError> readField(FileRole role, std::string& destination);
    void read();
    std::optional<RunTimeError> readStatement(const ReadStep& step);
    void reportStatementFailure(const ReadStep& step, const RunTimeError& failure);
    void readBeyondRecords();
    // What a file holds beyond the records, as the problem says it.
    std::string extraFieldsText(std::size_t extra, bool allEmpty) const;
    void scanBytes(FileRole role);
    void checkLayout(FileRole role);

    const ListingDef& def_;
    TappedFileSystem files_;
    DataChannel channels_;
    std::array<FileState, fileRoleCount> state_{};
    std::array<FileProblems, fileRoleCount> problems_{};
    ListingCheck check_;
};

// Checks one listing.
ListingCheck checkListing(FileSystem& files, const ListingDef& def);
// Checks every listing, each on a channel table of its own, in the given order.
CheckReport checkListings(FileSystem& files, std::span<const ListingDef* const> listings);

}  // namespace kestrova
