// ListingChecker: the engine's opens and read statements on a channel table of its own, with
// every run-time error caught and described instead of ending the program; the byte scan of
// each file as the reads take its bytes, then the layout of its fields. A statement is read a
// field at a time, which the field rules make the same, so that the scan learns where each
// field begins. The field rules and the layout rules are never restated here: the channel
// table reads, the record layout prints.
#include "listings/listing_checker.hpp"

#include "listings/layout_checker.hpp"
#include "listings/plural.hpp"
#include "runtime/run_time_error.hpp"

namespace kestrova {
namespace {

// Said of a file whose read failed before its end, which is read no further.
constexpr char restNotChecked[] = "; the rest of the file is not checked";

}  // namespace

ListingChecker::ListingChecker(FileSystem& files, const ListingDef& def)
    : def_(def), files_(files), channels_(files_) {
    for (FileRole role : fileRoles) problems(role).file = std::string(def_.file(role));
}

ListingCheck ListingChecker::run() {
    check_.def = &def_;
    check_.title = std::string(listingTitle(def_));
    open();
    read();
    readBeyondRecords();
    for (FileRole role : fileRoles) {
        if (!state(role).opened) continue;
        scanBytes(role);
        checkLayout(role);
    }
    channels_.closeAll();
    for (FileProblems& file : problems_)
        for (DataProblem& problem : file.found) check_.problems.push_back(std::move(problem));
    return std::move(check_);
}

// The first failure in the engine's order is the one the guide would end with.
void ListingChecker::fail(FileRole role, const std::string& how) {
    if (!check_.failure) check_.failure = std::string(def_.file(role)) + " " + how;
}

// Every present file is opened before any is read, in the order of the roles.
void ListingChecker::open() {
    for (FileRole role : fileRoles) {
        if (!def_.hasFile(role)) continue;
        FileState& file = state(role);
        try {
            channels_.openInput(def_.channelOf(role), def_.file(role));
            file.opened = true;
            file.tap = files_.takeLastOpened();
            file.tap->listen([&scanner = file.scanner](std::span<const std::uint8_t> bytes) {
                scanner.take(bytes);
            });
            file.values.assign(static_cast<std::size_t>(def_.recordCount), {});
        } catch (const RunTimeError& error) {
            files_.takeLastOpened();
            const std::string how =
                std::string(error.number == errorNumber::fileNotFound ? "is missing"
                                                                      : "cannot be opened") +
                " (" + std::string(error.message) + ")";
            problems(role).add(ProblemKind::CannotOpen, 0, 0, how);
            fail(role, how);
        }
    }
}

// A field found (one read, or one that failed for another reason than the end of the file)
// tells the byte scan where it began.
std::optional<RunTimeError> ListingChecker::readField(FileRole role, std::string& destination) {
    FileState& file = state(role);
    const int channel = def_.channelOf(role);
    const std::uint64_t start = channels_.bytesConsumed(channel);
    FieldsRead read = channels_.readFieldsUntilFailure(channel, std::span(&destination, 1));
    if (!read.failure || read.failure->number != errorNumber::inputPastEndOfFile)
        file.scanner.fieldAt(start);
    return std::move(read.failure);
}

// The read statements of the plan, in order; a file whose statement failed is read no more.
void ListingChecker::read() {
    for (const ReadStep& step : def_.readPlan) ++state(step.file).statements;
    for (const ReadStep& step : def_.readPlan) {
        FileState& file = state(step.file);
        if (!file.opened || file.stopped) continue;
        if (const std::optional<RunTimeError> failure = readStatement(step)) {
            file.stopped = true;
            reportStatementFailure(step, *failure);
        }
    }
}

// One read statement, a field at a time: its failure, if any.
std::optional<RunTimeError> ListingChecker::readStatement(const ReadStep& step) {
    FileState& file = state(step.file);
    ++file.statementsMade;
    for (int k = 0; k < step.fieldCount; ++k) {
        std::optional<RunTimeError> failure =
            readField(step.file, file.values[static_cast<std::size_t>(file.fieldsRead)]);
        if (failure) return failure;
        ++file.fieldsRead;
    }
    return std::nullopt;
}

// A statement that failed: the file ran out, or could not be read.
void ListingChecker::reportStatementFailure(const ReadStep& step, const RunTimeError& failure) {
    FileState& file = state(step.file);
    const std::string where =
        "at field " + std::to_string(file.fieldsRead + 1) + " (read statement " +
        std::to_string(file.statementsMade) + " of " + std::to_string(file.statements) + ": " +
        plural(static_cast<std::size_t>(step.fieldCount), "field", "fields") + ")";
    if (failure.number == errorNumber::inputPastEndOfFile) {
        file.fieldsInFile = file.fieldsRead;
        fail(step.file, "runs out " + where);
        problems(step.file).add(
            ProblemKind::RunsOut, 0, 0,
            "runs out " + where + ": it holds " +
                plural(static_cast<std::size_t>(file.fieldsRead), "field", "fields") +
                ", the listing reads " + std::to_string(def_.recordCount));
    } else {
        const std::string how = "cannot be read " + where + ": " + std::string(failure.message);
        fail(step.file, how);
        file.readFailed = true;
        problems(step.file).add(ProblemKind::ReadFails, 0, 0, how + restNotChecked);
    }
}

// The guide never reads past recordCount; whatever a file holds beyond is counted here.
void ListingChecker::readBeyondRecords() {
    for (FileRole role : fileRoles) {
        FileState& file = state(role);
        if (!file.opened || file.stopped) continue;
        std::size_t extra = 0;
        bool allEmpty = true;
        std::string value;
        std::optional<RunTimeError> error;
        while (!(error = readField(role, value))) {
            allEmpty = allEmpty && value.empty();
            ++extra;
        }
        const int last = def_.recordCount + static_cast<int>(extra);
        if (error->number == errorNumber::inputPastEndOfFile) {
            file.fieldsInFile = last;
        } else {
            file.readFailed = true;
            problems(role).add(ProblemKind::ReadFails, 0, 0,
                               "cannot be read at field " + std::to_string(last + 1) +
                                   ", beyond the records: " + std::string(error->message) +
                                   restNotChecked);
        }
        if (extra > 0)
            problems(role).add(ProblemKind::ExtraFields, 0, 0, extraFieldsText(extra, allEmpty));
    }
}

std::string ListingChecker::extraFieldsText(std::size_t extra, bool allEmpty) const {
    const int first = def_.recordCount + 1;
    const int last = def_.recordCount + static_cast<int>(extra);
    return "has " + plural(extra, "field", "fields") + " beyond the " +
           std::to_string(def_.recordCount) + " records (" +
           (extra == 1 ? "field " + std::to_string(first)
                       : "fields " + std::to_string(first) + " to " + std::to_string(last)) +
           (allEmpty ? ", empty" : "") + "), never shown";
}

// The reads are done: the rest of the file, which the guide never reads, is scanned as well,
// up to its end or its first refusal. A file whose read failed before its end is looked at only
// up to where the read stopped: what lies beyond (gigabytes of NULs, a file of /proc that never
// ends) tells nothing more, and would take as long as it is.
void ListingChecker::scanBytes(FileRole role) {
    FileState& file = state(role);
    if (file.readFailed) {
        file.scanner.readerDone(channels_.bytesConsumed(def_.channelOf(role)));
        file.scanner.finish(file.fieldsInFile, problems(role));
        return;
    }
    file.scanner.readerDone();
    // After an end-of-file marker only how much follows it is told, from a bounded look.
    std::optional<std::uint64_t> until;
    if (const std::optional<std::uint64_t> marker = file.scanner.marker())
        until = *marker + 2 + ByteScanner::bytesCheckedAfterMarker;  // one more tells there is more
    const bool toEnd = file.tap->readRest(until);
    file.scanner.finish(file.fieldsInFile, problems(role), toEnd);
}

void ListingChecker::checkLayout(FileRole role) {
    const FileState& file = state(role);
    LayoutChecker layout(def_);
    for (int k = 0; k < file.fieldsRead; ++k)
        layout.checkField(role, k + 1, file.values[static_cast<std::size_t>(k)], problems(role));
}

ListingCheck checkListing(FileSystem& files, const ListingDef& def) {
    return ListingChecker(files, def).run();
}

CheckReport checkListings(FileSystem& files, std::span<const ListingDef* const> listings) {
    CheckReport report;
    for (const ListingDef* def : listings) report.listings.push_back(checkListing(files, *def));
    return report;
}

}  // namespace kestrova
