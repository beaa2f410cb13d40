// ByteScanner: one walk over the bytes as they come, each placed in its field once the reader
// has passed it; the bytes at fault are listed as they are met, the rest is counted. A run of
// bytes that holds no line end and nothing left to list is counted a block at a time.
#include "listings/byte_scanner.hpp"

#include <algorithm>
#include <string>

#include "listings/plural.hpp"

namespace kestrova {
namespace {

constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t endMarker = 0x1A;
// Byte problems of one kind in one file that are listed one by one; the rest are counted.
constexpr std::size_t listedPerKind = 3;
// The bytes counted at once where a run holds nothing to list: a multiple of 16 below 256, so
// that the count fits in a byte and the loop below can be done in vectors with no rest.
constexpr std::size_t runLength = 240;

bool isControl(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

std::string controlByteName(std::uint8_t byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text = "control byte 0x";
    text += hex[byte >> 4];
    text += hex[byte & 0xF];
    if (byte == '\t') text += " (tab)";
    return text;
}

// The control bytes of a run of runLength bytes, or nothing when the run holds a line end or
// an end-of-file marker. A loop of a fixed length over bytes, so the compiler can do it in
// vectors: a file of gigabytes of NULs is counted in well under a second.
std::optional<std::size_t> controlsInRun(const std::uint8_t* run) {
    std::uint8_t special = 0, controls = 0;
    for (std::size_t i = 0; i < runLength; ++i) {
        const std::uint8_t byte = run[i];
        special |= static_cast<std::uint8_t>((byte == lineFeed) | (byte == carriageReturn) |
                                             (byte == endMarker));
        controls += static_cast<std::uint8_t>(isControl(byte));
    }
    if (special != 0) return std::nullopt;
    return controls;
}

}  // namespace

void ByteScanner::take(std::span<const std::uint8_t> bytes) {
    if (readerDone_) {
        place(bytes.data(), bytes.size(), fieldsFound_);
        return;
    }
    if (pendingUsed_ > 0 && pendingUsed_ >= pending_.size() / 2) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(pendingUsed_));
        pendingUsed_ = 0;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

void ByteScanner::fieldAt(std::uint64_t offset) {
    const auto count = static_cast<std::size_t>(offset - offset_);
    place(pending_.data() + pendingUsed_, count, fieldsFound_);
    pendingUsed_ += count;
    ++fieldsFound_;
}

void ByteScanner::readerDone(std::optional<std::uint64_t> end) {
    std::size_t count = pending_.size() - pendingUsed_;
    if (end) count = std::min(count, static_cast<std::size_t>(*end - std::min(*end, offset_)));
    place(pending_.data() + pendingUsed_, count, fieldsFound_);
    pending_ = {};
    pendingUsed_ = 0;
    readerDone_ = true;
}

void ByteScanner::place(const std::uint8_t* bytes, std::size_t count, int field) {
    std::size_t i = 0;
    while (i < count) {
        if (marker_) {
            // Only whether what follows the marker is more markers counts, and its length.
            if (!moreAfterMarker_)
                moreAfterMarker_ = std::any_of(bytes + i, bytes + count,
                                               [](std::uint8_t byte) { return byte != endMarker; });
            offset_ += count - i;
            return;
        }
        if (count - i >= runLength && !carriageReturn_) {
            const std::optional<std::size_t> controls = controlsInRun(bytes + i);
            if (controls && (*controls == 0 || controls_ >= listedPerKind)) {
                controls_ += *controls;
                offset_ += runLength;
                i += runLength;
                continue;
            }
            // The run holds a line end, a marker or a byte to list: a byte at a time.
            for (const std::size_t end = i + runLength; i < end && !marker_; ++i)
                placeByte(bytes[i], field);
            continue;
        }
        placeByte(bytes[i], field);
        ++i;
    }
}

void ByteScanner::placeByte(std::uint8_t byte, int field) {
    const std::uint64_t offset = offset_++;
    if (!carriageReturn_ && !isControl(byte)) return;  // the common case: text
    const bool afterCarriageReturn = carriageReturn_.has_value();
    if (carriageReturn_) {
        // A CR ends a line unless an LF follows it.
        if (byte != lineFeed) lineEnd(*carriageReturn_, carriageReturnField_, false);
        carriageReturn_.reset();
    }
    if (byte == endMarker) {
        marker_ = offset;
        markerField_ = field;
        markerLine_ = lineEnds_ + 1;
        return;
    }
    if (byte == lineFeed) {
        const bool alone = !afterCarriageReturn;
        if (alone && lfOnly_++ < listedPerKind)
            listed_.push_back(
                DataProblem{ProblemKind::LfOnlyLineEnd,
                            {},
                            field,
                            lineEnds_ + 1,
                            "the line ends with LF alone, so it runs into the next line"});
        lineEnd(offset, field, alone);
    } else if (byte == carriageReturn) {
        carriageReturn_ = offset;
        carriageReturnField_ = field;
    } else if (isControl(byte) && controls_++ < listedPerKind) {
        listed_.push_back(
            DataProblem{ProblemKind::ControlByte, {}, field, lineEnds_ + 1, controlByteName(byte)});
    }
}

// The first line whose end does not end field number `line`: either the line holds more than
// one field (a comma outside double quotes), or a field runs on over the end of the line
// before (a double quote left open; an LF alone is reported already).
void ByteScanner::lineEnd(std::uint64_t offset, int field, bool lfAlone) {
    const int line = ++lineEnds_;
    afterLastLineEnd_ = offset + 1;
    switch (parting_) {
    case Parting::Looking:
        if (field == line) {
            previousEndLfAlone_ = lfAlone;
        } else if (field > line) {
            const int late = field - line;
            parted_ = DataProblem{
                ProblemKind::FieldsOffLines,
                {},
                line,
                line,
                "the line holds " + std::to_string(late + 1) +
                    " fields (a comma outside double quotes?), so each later line lands " +
                    plural(static_cast<std::size_t>(late), "record", "records") + " late"};
            parting_ = Parting::Found;
        } else if (line > 1 && !previousEndLfAlone_) {
            partField_ = field;
            partLine_ = partLastLine_ = line;
            parting_ = Parting::RunningOn;
        } else {
            parting_ = Parting::Found;
        }
        break;
    case Parting::RunningOn:
        if (field == partField_) partLastLine_ = line;
        else endRunOn();
        break;
    case Parting::Found: break;
    }
}

// The field that runs on from the line before partLine_ ends at the end of partLastLine_.
void ByteScanner::endRunOn() {
    parted_ = DataProblem{ProblemKind::FieldsOffLines,
                          {},
                          partField_,
                          partLine_ - 1,
                          "the field runs on over lines " + std::to_string(partLine_ - 1) + " to " +
                              std::to_string(partLastLine_) + " (a double quote left open?)"};
    parting_ = Parting::Found;
}

void ByteScanner::finish(std::optional<int> fieldsInFile, FileProblems& problems, bool toEnd) {
    if (!readerDone_) readerDone();
    if (carriageReturn_) {
        // The last byte before the end: a CR there ends its line.
        lineEnd(*carriageReturn_, carriageReturnField_, false);
        carriageReturn_.reset();
    }
    if (parting_ == Parting::RunningOn) endRunOn();
    for (DataProblem& problem : listed_)
        problems.add(problem.kind, problem.field, problem.line, std::move(problem.text));
    if (lfOnly_ > listedPerKind)
        problems.add(ProblemKind::LfOnlyLineEnd, 0, 0,
                     "has " + plural(lfOnly_ - listedPerKind, "more line", "more lines") +
                         " ending with LF alone");
    if (controls_ > listedPerKind)
        problems.add(
            ProblemKind::ControlByte, 0, 0,
            "has " + plural(controls_ - listedPerKind, "more control byte", "more control bytes"));

    // A file not read to its end holds more after the marker than was looked at.
    if (marker_ && (moreAfterMarker_ || !toEnd)) {
        const std::uint64_t after = toEnd ? offset_ - *marker_ - 1 : bytesCheckedAfterMarker;
        problems.add(ProblemKind::EndMarkerBeforeEnd, 0, markerLine_,
                     "an end-of-file marker (0x1A) at byte " + std::to_string(*marker_ + 1) +
                         " ends the file after field " + std::to_string(markerField_) + ": " +
                         (toEnd ? "the " : "more than ") + plural(after, "byte", "bytes") +
                         " after it are never read");
    }

    const std::uint64_t end = marker_ ? *marker_ : offset_;
    const bool textAfterLastEnd = end > afterLastLineEnd_;
    const int lines = lineEnds_ + (textAfterLastEnd ? 1 : 0);
    if (fieldsInFile && *fieldsInFile != lines && parted_)
        problems.add(parted_->kind, parted_->field, parted_->line, std::move(parted_->text));
}

}  // namespace kestrova
