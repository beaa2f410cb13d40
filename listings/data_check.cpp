// checkListings: opens and reads each listing's data files on a channel table of its own, in the
// engine's order, and catches the run-time errors the guide would end with; then scans each
// file's bytes and prints each field alone on a scratch screen to see where it lands.
// Reads only; the field rules and the layout rules are never restated here.
#include "listings/data_check.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <variant>

#include "listings/record_layout.hpp"
#include "runtime/data_channel.hpp"
#include "runtime/run_time_error.hpp"
#include "runtime/text_screen.hpp"

namespace kestrova {
namespace {

constexpr char carriageReturn = '\x0D';
constexpr char lineFeed = '\x0A';
constexpr char endMarker = '\x1A';
// Byte problems of one kind in one file that are listed one by one; the rest are counted.
constexpr std::size_t listedPerKind = 3;
// Lines looked at for where fields and lines part: each look reads the file up to that line.
constexpr std::size_t linesProbed = 2000;
// A NUL is never part of a field value, so a destination still holding this after a failed
// read statement is one the statement never reached.
const std::string unread(1, '\0');

constexpr std::array<std::string_view, fileRoleCount> roleWords{"name", "address", "phone", "note"};

std::size_t index(FileRole role) { return static_cast<std::size_t>(role); }

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The bytes of a data file as read through the file system when it was opened, and the read
// error met after them (0 when the file simply ended).
struct Snapshot {
    std::string bytes;
    int readError = 0;
};

// Serves the first `length` bytes of a snapshot, then its read error or the end.
class HeldFile : public InputFile {
public:
    HeldFile(std::shared_ptr<const Snapshot> snapshot, std::size_t length, int errorAtEnd)
        : snapshot_(std::move(snapshot)), length_(length), errorAtEnd_(errorAtEnd) {}
    long read(std::uint8_t* buffer, std::size_t size) override {
        if (position_ == length_ && errorAtEnd_ != 0) return -errorAtEnd_;
        const std::size_t n = std::min(size, length_ - position_);
        std::memcpy(buffer, snapshot_->bytes.data() + position_, n);
        position_ += n;
        return static_cast<long>(n);
    }

private:
    std::shared_ptr<const Snapshot> snapshot_;
    std::size_t length_;
    int errorAtEnd_;
    std::size_t position_ = 0;
};

// Opens through the given file system and reads each opened file whole, keeping its bytes for
// the byte scan; the channel then reads the same bytes and meets the same read error.
class CapturingFileSystem : public FileSystem {
public:
    explicit CapturingFileSystem(FileSystem& inner) : inner_(inner) {}
    std::string currentDirectory() override { return inner_.currentDirectory(); }
    OpenResult openRead(const std::string& hostPath) override {
        OpenResult opened = inner_.openRead(hostPath);
        auto* file = std::get_if<std::unique_ptr<InputFile>>(&opened);
        if (file == nullptr) return opened;
        auto snapshot = std::make_shared<Snapshot>();
        std::array<std::uint8_t, DataChannel::blockSize> block{};
        for (;;) {
            const long n = (*file)->read(block.data(), block.size());
            if (n < 0) snapshot->readError = static_cast<int>(-n);
            if (n <= 0) break;
            snapshot->bytes.append(reinterpret_cast<const char*>(block.data()),
                                   static_cast<std::size_t>(n));
        }
        last_ = snapshot;
        return std::unique_ptr<InputFile>(
            std::make_unique<HeldFile>(snapshot, snapshot->bytes.size(), snapshot->readError));
    }
    std::shared_ptr<const Snapshot> takeLast() { return std::exchange(last_, nullptr); }

private:
    FileSystem& inner_;
    std::shared_ptr<const Snapshot> last_;
};

// Serves the first bytes of one snapshot as whatever file is opened.
class PrefixFileSystem : public FileSystem {
public:
    PrefixFileSystem(std::shared_ptr<const Snapshot> snapshot, std::size_t length)
        : snapshot_(std::move(snapshot)), length_(length) {}
    std::string currentDirectory() override { return "/"; }
    OpenResult openRead(const std::string&) override {
        return std::unique_ptr<InputFile>(std::make_unique<HeldFile>(snapshot_, length_, 0));
    }

private:
    std::shared_ptr<const Snapshot> snapshot_;
    std::size_t length_;
};

// The number of the field that the byte at `offset` belongs to (or ends): the count of fields
// the reader finds in the file cut off just after that byte.
int fieldOfByte(const std::shared_ptr<const Snapshot>& snapshot, std::size_t offset) {
    PrefixFileSystem files(snapshot, offset + 1);
    DataChannel channels(files);
    int count = 0;
    try {
        channels.openInput(1, "PREFIX.DAT");
        for (;;) {
            channels.readField(1);
            ++count;
        }
    } catch (const RunTimeError& error) {
        if (error.number != errorNumber::inputPastEndOfFile)
            ++count;  // the field being read holds the byte
    }
    return count;
}

struct FileState {
    bool opened = false;
    bool stopped = false;  // a read statement of it failed
    std::shared_ptr<const Snapshot> snapshot;
    std::vector<std::string> values;  // the fields read, recordCount places
    int fieldsRead = 0;
    int statements = 0;  // read statements of this file in the plan
    int statementsMade = 0;
    std::optional<int> fieldsInFile;  // all of them, once the file has been read to its end
};

class ListingChecker {
public:
    ListingChecker(FileSystem& files, const ListingDef& def)
        : def_(def), capture_(files), channels_(capture_) {}

    ListingCheck run() {
        check_.def = &def_;
        check_.title = std::string(listingTitle(def_));
        open();
        read();
        readBeyondRecords();
        channels_.closeAll();
        for (std::size_t r = 0; r < fileRoleCount; ++r) {
            if (!state_[r].opened) continue;
            scanBytes(static_cast<FileRole>(r));
            checkLayout(static_cast<FileRole>(r));
        }
        for (auto& problems : problems_)
            for (DataProblem& problem : problems) check_.problems.push_back(std::move(problem));
        return std::move(check_);
    }

private:
    void report(FileRole role, ProblemKind kind, int field, int line, std::string text) {
        problems_[index(role)].push_back(
            DataProblem{kind, std::string(def_.file(role)), field, line, std::move(text)});
    }
    // The first failure in the engine's order is the one the guide would end with.
    void fail(FileRole role, const std::string& how) {
        if (!check_.failure) check_.failure = std::string(def_.file(role)) + " " + how;
    }

    // Every present file is opened before any is read, in the order of the roles.
    void open() {
        for (std::size_t r = 0; r < fileRoleCount; ++r) {
            const auto role = static_cast<FileRole>(r);
            if (!def_.hasFile(role)) continue;
            try {
                channels_.openInput(def_.channelOf(role), def_.file(role));
                state_[r].opened = true;
                state_[r].snapshot = capture_.takeLast();
                state_[r].values.assign(static_cast<std::size_t>(def_.recordCount), unread);
            } catch (const RunTimeError& error) {
                capture_.takeLast();
                const std::string how =
                    std::string(error.number == errorNumber::fileNotFound ? "is missing"
                                                                          : "cannot be opened") +
                    " (" + std::string(error.message) + ")";
                report(role, ProblemKind::CannotOpen, 0, 0, how);
                fail(role, how);
            }
        }
    }

    // The read statements of the plan, in order; a file whose statement failed is read no more.
    void read() {
        for (const ReadStep& step : def_.readPlan) ++state_[index(step.file)].statements;
        for (const ReadStep& step : def_.readPlan) {
            FileState& file = state_[index(step.file)];
            if (!file.opened || file.stopped) continue;
            ++file.statementsMade;
            auto destinations = std::span(file.values)
                                    .subspan(static_cast<std::size_t>(file.fieldsRead),
                                             static_cast<std::size_t>(step.fieldCount));
            try {
                channels_.readFields(def_.channelOf(step.file), destinations);
                file.fieldsRead += step.fieldCount;
            } catch (const RunTimeError& error) {
                file.stopped = true;
                file.fieldsRead +=
                    static_cast<int>(std::find(destinations.begin(), destinations.end(), unread) -
                                     destinations.begin());
                const std::string where =
                    "at field " + std::to_string(file.fieldsRead + 1) + " (read statement " +
                    std::to_string(file.statementsMade) + " of " + std::to_string(file.statements) +
                    ": " + plural(static_cast<std::size_t>(step.fieldCount), "field", "fields") +
                    ")";
                if (error.number == errorNumber::inputPastEndOfFile) {
                    file.fieldsInFile = file.fieldsRead;
                    fail(step.file, "runs out " + where);
                    report(
                        step.file, ProblemKind::RunsOut, 0, 0,
                        "runs out " + where + ": it holds " +
                            plural(static_cast<std::size_t>(file.fieldsRead), "field", "fields") +
                            ", the listing reads " + std::to_string(def_.recordCount));
                } else {
                    const std::string how =
                        "cannot be read " + where + ": " + std::string(error.message);
                    fail(step.file, how);
                    report(step.file, ProblemKind::ReadFails, 0, 0, how);
                }
            }
        }
    }

    // The guide never reads past recordCount; whatever a file holds beyond is counted here.
    void readBeyondRecords() {
        for (std::size_t r = 0; r < fileRoleCount; ++r) {
            FileState& file = state_[r];
            if (!file.opened || file.stopped) continue;
            const auto role = static_cast<FileRole>(r);
            std::size_t extra = 0;
            bool allEmpty = true;
            try {
                for (;;) {
                    allEmpty = channels_.readField(def_.channelOf(role)).empty() && allEmpty;
                    ++extra;
                }
            } catch (const RunTimeError& error) {
                if (error.number == errorNumber::inputPastEndOfFile)
                    file.fieldsInFile = def_.recordCount + static_cast<int>(extra);
                else
                    report(role, ProblemKind::ReadFails, 0, 0,
                           "cannot be read at field " +
                               std::to_string(def_.recordCount + static_cast<int>(extra) + 1) +
                               ", beyond the records: " + std::string(error.message));
            }
            if (extra == 0) continue;
            const int first = def_.recordCount + 1;
            const int last = def_.recordCount + static_cast<int>(extra);
            std::string text =
                "has " + plural(extra, "field", "fields") + " beyond the " +
                std::to_string(def_.recordCount) + " records (" +
                (extra == 1 ? "field " + std::to_string(first)
                            : "fields " + std::to_string(first) + " to " + std::to_string(last)) +
                (allEmpty ? ", empty" : "") + "), never shown";
            report(role, ProblemKind::ExtraFields, 0, 0, std::move(text));
        }
    }

    // LF without a CR before it, control bytes and an end-of-file marker with more after it,
    // each located by line and by the field the reader puts it in; then, when the file holds
    // more or fewer fields than lines, the line where they part. Nothing after the first marker
    // is ever read, so nothing after it is looked at either.
    void scanBytes(FileRole role) {
        const FileState& file = state_[index(role)];
        const std::shared_ptr<const Snapshot>& snapshot = file.snapshot;
        if (!snapshot) return;
        const std::string& bytes = snapshot->bytes;
        const std::size_t marker = bytes.find(endMarker);
        const std::size_t end = marker == std::string::npos ? bytes.size() : marker;

        // The byte that ends each line: an LF, or a CR without an LF after it.
        std::vector<std::size_t> lineEnds;
        for (std::size_t i = 0; i < end; ++i)
            if (bytes[i] == lineFeed ||
                (bytes[i] == carriageReturn && (i + 1 == end || bytes[i + 1] != lineFeed)))
                lineEnds.push_back(i);
        auto lineOf = [&](std::size_t offset) {
            return 1 + static_cast<int>(std::lower_bound(lineEnds.begin(), lineEnds.end(), offset) -
                                        lineEnds.begin());
        };
        auto lfAlone = [&](std::size_t i) {
            return bytes[i] == lineFeed && (i == 0 || bytes[i - 1] != carriageReturn);
        };

        std::size_t lfOnly = 0, controls = 0;
        for (std::size_t i = 0; i < end; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes[i]);
            if (lfAlone(i)) {
                if (lfOnly++ < listedPerKind)
                    report(role, ProblemKind::LfOnlyLineEnd, fieldOfByte(snapshot, i), lineOf(i),
                           "the line ends with LF alone, so it runs into the next line");
            } else if (bytes[i] != lineFeed && bytes[i] != carriageReturn &&
                       (byte < 0x20 || byte == 0x7F) && controls++ < listedPerKind) {
                report(role, ProblemKind::ControlByte, fieldOfByte(snapshot, i), lineOf(i),
                       controlByteName(byte));
            }
        }
        if (lfOnly > listedPerKind)
            report(role, ProblemKind::LfOnlyLineEnd, 0, 0,
                   "has " + plural(lfOnly - listedPerKind, "more line", "more lines") +
                       " ending with LF alone");
        if (controls > listedPerKind)
            report(role, ProblemKind::ControlByte, 0, 0,
                   "has " +
                       plural(controls - listedPerKind, "more control byte", "more control bytes"));

        if (marker != std::string::npos &&
            bytes.find_first_not_of(endMarker, marker) != std::string::npos) {
            report(role, ProblemKind::EndMarkerBeforeEnd, 0, lineOf(marker),
                   "an end-of-file marker (0x1A) at byte " + std::to_string(marker + 1) +
                       " ends the file after field " +
                       std::to_string(fieldOfByte(snapshot, marker)) + ": the " +
                       plural(bytes.size() - marker - 1, "byte", "bytes") +
                       " after it are never read");
        }

        const bool textAfterLastEnd = end > (lineEnds.empty() ? 0 : lineEnds.back() + 1);
        const auto lines = static_cast<int>(lineEnds.size()) + (textAfterLastEnd ? 1 : 0);
        if (file.fieldsInFile && *file.fieldsInFile != lines)
            findWhereFieldsLeaveLines(role, lineEnds, lfAlone);
    }

    // The first line whose end does not end field number `line`: either the line holds more
    // than one field (a comma outside double quotes), or a field runs on over the end of the
    // line before (a double quote left open; an LF alone is reported already).
    template <typename LfAlone>
    void findWhereFieldsLeaveLines(FileRole role, const std::vector<std::size_t>& lineEnds,
                                   LfAlone lfAlone) {
        const std::shared_ptr<const Snapshot>& snapshot = state_[index(role)].snapshot;
        const std::size_t probed = std::min(lineEnds.size(), linesProbed);
        for (std::size_t l = 0; l < probed; ++l) {
            const int line = static_cast<int>(l) + 1;
            const int field = fieldOfByte(snapshot, lineEnds[l]);
            if (field == line) continue;
            if (field > line) {
                const int late = field - line;
                report(role, ProblemKind::FieldsOffLines, line, line,
                       "the line holds " + std::to_string(late + 1) +
                           " fields (a comma outside double quotes?), so each later line "
                           "lands " +
                           plural(static_cast<std::size_t>(late), "record", "records") + " late");
            } else if (l > 0 && !lfAlone(lineEnds[l - 1])) {
                std::size_t last = l;
                while (last + 1 < probed && fieldOfByte(snapshot, lineEnds[last + 1]) == field)
                    ++last;
                report(role, ProblemKind::FieldsOffLines, field, line - 1,
                       "the field runs on over lines " + std::to_string(line - 1) + " to " +
                           std::to_string(last + 1) + " (a double quote left open?)");
            }
            return;
        }
    }

    static std::string controlByteName(std::uint8_t byte) {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string text = "control byte 0x";
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
        if (byte == '\t') text += " (tab)";
        return text;
    }

    // Each field read is printed alone in a record block on a scratch screen (the other fields
    // empty, so every field is seen from its own column), and the rows are looked at.
    void checkLayout(FileRole role) {
        const FileState& file = state_[index(role)];
        for (int k = 0; k < file.fieldsRead; ++k)
            checkField(role, k + 1, file.values[static_cast<std::size_t>(k)]);
    }

    void checkField(FileRole role, int field, const std::string& text) {
        ListingRecord record;
        fieldText(record, role) = text;
        parts_.clear();
        screen_.locate(1, 1);
        printRecordBlock(screen_, def_, record,
                         [this](const PrintedPart& part) { parts_.push_back(part); });

        using Kind = RecordPart::Kind;
        const auto printed = std::find_if(parts_.begin(), parts_.end(), [&](const PrintedPart& p) {
            return p.part.kind == Kind::Field && p.part.role == role;
        });
        if (printed == parts_.end()) return;
        const std::string what = std::string(roleWords[index(role)]) + " of " +
                                 plural(text.size(), "character", "characters");
        const bool movesCursor = std::any_of(text.begin(), text.end(), [](char c) {
            return TextScreen::isControl(static_cast<std::uint8_t>(c));
        });
        const int row = printed->before.row;

        if (printed->after.row != row) {
            if (movesCursor)
                report(role,
                       role == FileRole::Note ? ProblemKind::NoteTooLong : ProblemKind::DoesNotFit,
                       field, 0,
                       std::string(roleWords[index(role)]) +
                           " holds a line end or control byte that takes it off its row");
            else if (role == FileRole::Note)
                report(role, ProblemKind::NoteTooLong, field, 0,
                       what + " is longer than one row of " + std::to_string(screenColumns));
            else
                report(role, ProblemKind::DoesNotFit, field, 0,
                       what + " does not fit in columns " + std::to_string(printed->before.column) +
                           " to " + std::to_string(screenColumns) + " and goes onto the next row");
            return;
        }

        // The tabs that follow it on the record line, up to the next field.
        const auto tabs = printed + 1;
        const auto afterTabs = std::find_if(
            tabs, parts_.end(), [](const PrintedPart& p) { return p.part.kind != Kind::Tab; });
        if (tabs == afterTabs) return;  // the last part of its line
        const std::string next = afterTabs != parts_.end() && afterTabs->part.kind == Kind::Field
                                     ? std::string(roleWords[index(afterTabs->part.role)])
                                     : std::string("next column");
        const bool leavesRow =
            std::any_of(tabs, afterTabs, [&](const PrintedPart& p) { return p.after.row != row; });
        const int column = tabColumn(def_, tabs->part.role);
        if (leavesRow)
            report(role, ProblemKind::PushesNextColumn, field, 0,
                   what + " pushes the " + next + " onto the next row");
        else if (printed->after.column == column)
            report(role, ProblemKind::NoBlankBefore, field, 0,
                   what + " ends in column " + std::to_string(column - 1) +
                       ", with no blank before column " + std::to_string(column));
    }

    const ListingDef& def_;
    CapturingFileSystem capture_;
    DataChannel channels_;
    std::array<FileState, fileRoleCount> state_{};
    std::array<std::vector<DataProblem>, fileRoleCount> problems_{};
    ListingCheck check_;
    TextScreen screen_;
    std::vector<PrintedPart> parts_;
};

std::string locator(const DataProblem& problem, int recordCount) {
    std::string text = problem.file;
    if (problem.line > 0) text += " line " + std::to_string(problem.line);
    if (problem.field > 0) {
        text += problem.line > 0 ? ", field " : " field ";
        text += std::to_string(problem.field);
        text += problem.field <= recordCount ? " (record " + std::to_string(problem.field) + ")"
                                             : std::string(" (beyond the records)");
    }
    // A problem of the whole file reads as a sentence about it; one at a place follows a colon.
    return text + (problem.line > 0 || problem.field > 0 ? ": " : " ");
}

}  // namespace

bool CheckReport::clean() const {
    return std::all_of(listings.begin(), listings.end(),
                       [](const ListingCheck& check) { return check.clean(); });
}

std::string_view listingTitle(const ListingDef& def) {
    std::string_view title = def.banner;
    const std::size_t first = title.find_first_not_of("* ");
    if (first == std::string_view::npos) return title;
    title.remove_prefix(first);
    title.remove_suffix(title.size() - 1 - title.find_last_not_of("* "));
    return title;
}

ListingCheck checkListing(FileSystem& files, const ListingDef& def) {
    return ListingChecker(files, def).run();
}

CheckReport checkListings(FileSystem& files, std::span<const ListingDef* const> listings) {
    CheckReport report;
    for (const ListingDef* def : listings) report.listings.push_back(checkListing(files, *def));
    return report;
}

std::string formatReport(const CheckReport& report) {
    std::size_t width = 0;
    for (const ListingCheck& check : report.listings) width = std::max(width, check.title.size());
    width += 2;

    std::string text;
    std::size_t ok = 0, failing = 0, problems = 0;
    for (const ListingCheck& check : report.listings) {
        const int records = check.def != nullptr ? check.def->recordCount : 0;
        std::string verdict;
        if (check.failure) {
            ++failing;
            verdict = "would fail: " + *check.failure;
        } else if (check.problems.empty()) {
            ++ok;
            verdict = "ok (" + plural(static_cast<std::size_t>(records), "record", "records") + ")";
        } else {
            verdict = "runs, with " + plural(check.problems.size(), "problem", "problems") + " (" +
                      plural(static_cast<std::size_t>(records), "record", "records") + ")";
        }
        text += check.title + std::string(width - check.title.size(), ' ') + verdict + "\n";
        for (const DataProblem& problem : check.problems)
            text += "  " + locator(problem, records) + problem.text + "\n";
        problems += check.problems.size();
    }

    const std::size_t withProblems = report.listings.size() - ok - failing;
    text += '\n';
    text += plural(report.listings.size(), "listing", "listings") +
            " checked: " + std::to_string(ok) + " ok, " + std::to_string(failing) +
            " would fail, " + std::to_string(withProblems) + " would run with problems; ";
    text += problems == 0 ? std::string("no problems found.\n")
                          : plural(problems, "problem", "problems") + " in all.\n";
    return text;
}

}  // namespace kestrova
