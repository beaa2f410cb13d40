// CheckReport: what the data checker found, listing by listing, and the report in words. Plain
// values and text; never reads a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listings/listing_def.hpp"

namespace kestrova {

enum class ProblemKind {
    CannotOpen,          // the open fails (a missing file, a directory, ...)
    RunsOut,             // a read statement meets the end of the file
    ReadFails,           // a read fails for another reason (a field too long, a read error)
    ExtraFields,         // fields beyond recordCount, never shown
    DoesNotFit,          // a field that does not stay on its row
    PushesNextColumn,    // a field that makes the next column start on another row
    NoBlankBefore,       // a field that runs up to the next column with no blank between
    NoteTooLong,         // a note longer than one row
    LfOnlyLineEnd,       // a line ended by LF alone
    ControlByte,         // a byte below 32 (other than CR and LF), or 127
    EndMarkerBeforeEnd,  // 0x1A with more of the file after it
    FieldsOffLines,      // a line holding several fields, or a field running over several lines
};

struct DataProblem {
    ProblemKind kind = ProblemKind::CannotOpen;
    std::string file;  // the data file's name as the listing gives it
    int field = 0;     // 1-based field of the file; 0 when the problem is about the whole file
    int line = 0;      // 1-based line of the file where a byte is at fault; 0 otherwise
    std::string text;  // what is wrong, in words
};

// The problems found in one data file, each under the file's name.
struct FileProblems {
    std::string file;
    std::vector<DataProblem> found;
    void add(ProblemKind kind, int field, int line, std::string text) {
        found.push_back(DataProblem{kind, file, field, line, std::move(text)});
    }
};

struct ListingCheck {
    const ListingDef* def = nullptr;
    std::string title;                   // the banner's title words ("HOTELS")
    std::optional<std::string> failure;  // how the listing would fail; empty when it would run
    std::vector<DataProblem> problems;
    bool clean() const { return !failure && problems.empty(); }
};

struct CheckReport {
    std::vector<ListingCheck> listings;
    bool clean() const;
};

// The report in words: one line per listing with its verdict, its problems indented below it,
// and a closing count.
std::string formatReport(const CheckReport& report);

}  // namespace kestrova
