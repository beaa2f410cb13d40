// ByteScanner: one walk over the bytes for the line ends, one for the faulty bytes; each byte
// at fault is placed in its field through the file's field map, read once when first needed.
#include "listings/byte_scanner.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "listings/plural.hpp"

namespace kestrova {
namespace {

constexpr char carriageReturn = '\x0D';
constexpr char lineFeed = '\x0A';
constexpr char endMarker = '\x1A';
// Byte problems of one kind in one file that are listed one by one; the rest are counted.
constexpr std::size_t listedPerKind = 3;

std::string controlByteName(std::uint8_t byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text = "control byte 0x";
    text += hex[byte >> 4];
    text += hex[byte & 0xF];
    if (byte == '\t') text += " (tab)";
    return text;
}

}  // namespace

ByteScanner::ByteScanner(std::string_view bytes, std::optional<int> fieldsInFile,
                         std::function<FieldMap()> locate)
    : bytes_(bytes),
      fieldsInFile_(fieldsInFile),
      locate_(std::move(locate)),
      marker_(bytes.find(endMarker)),
      end_(marker_ == std::string_view::npos ? bytes.size() : marker_) {
    for (std::size_t i = 0; i < end_; ++i)
        if (bytes_[i] == lineFeed ||
            (bytes_[i] == carriageReturn && (i + 1 == end_ || bytes_[i + 1] != lineFeed)))
            lineEnds_.push_back(i);
}

int ByteScanner::lineOf(std::size_t offset) const {
    return 1 + static_cast<int>(std::lower_bound(lineEnds_.begin(), lineEnds_.end(), offset) -
                                lineEnds_.begin());
}

bool ByteScanner::lfAlone(std::size_t i) const {
    return bytes_[i] == lineFeed && (i == 0 || bytes_[i - 1] != carriageReturn);
}

int ByteScanner::fieldOfByte(std::size_t offset) {
    if (!fields_) fields_ = locate_();
    return fields_->fieldOfByte(offset);
}

void ByteScanner::scan(FileProblems& problems) {
    std::size_t lfOnly = 0, controls = 0;
    for (std::size_t i = 0; i < end_; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes_[i]);
        if (lfAlone(i)) {
            if (lfOnly++ < listedPerKind)
                problems.add(ProblemKind::LfOnlyLineEnd, fieldOfByte(i), lineOf(i),
                             "the line ends with LF alone, so it runs into the next line");
        } else if (bytes_[i] != lineFeed && bytes_[i] != carriageReturn &&
                   (byte < 0x20 || byte == 0x7F) && controls++ < listedPerKind) {
            problems.add(ProblemKind::ControlByte, fieldOfByte(i), lineOf(i),
                         controlByteName(byte));
        }
    }
    if (lfOnly > listedPerKind)
        problems.add(ProblemKind::LfOnlyLineEnd, 0, 0,
                     "has " + plural(lfOnly - listedPerKind, "more line", "more lines") +
                         " ending with LF alone");
    if (controls > listedPerKind)
        problems.add(
            ProblemKind::ControlByte, 0, 0,
            "has " + plural(controls - listedPerKind, "more control byte", "more control bytes"));

    if (marker_ != std::string_view::npos &&
        bytes_.find_first_not_of(endMarker, marker_) != std::string_view::npos) {
        problems.add(ProblemKind::EndMarkerBeforeEnd, 0, lineOf(marker_),
                     "an end-of-file marker (0x1A) at byte " + std::to_string(marker_ + 1) +
                         " ends the file after field " + std::to_string(fieldOfByte(marker_)) +
                         ": the " + plural(bytes_.size() - marker_ - 1, "byte", "bytes") +
                         " after it are never read");
    }

    const bool textAfterLastEnd = end_ > (lineEnds_.empty() ? 0 : lineEnds_.back() + 1);
    const auto lines = static_cast<int>(lineEnds_.size()) + (textAfterLastEnd ? 1 : 0);
    if (fieldsInFile_ && *fieldsInFile_ != lines) findWhereFieldsLeaveLines(problems);
}

// The first line whose end does not end field number `line`: either the line holds more than
// one field (a comma outside double quotes), or a field runs on over the end of the line
// before (a double quote left open; an LF alone is reported already).
void ByteScanner::findWhereFieldsLeaveLines(FileProblems& problems) {
    for (std::size_t l = 0; l < lineEnds_.size(); ++l) {
        const int line = static_cast<int>(l) + 1;
        const int field = fieldOfByte(lineEnds_[l]);
        if (field == line) continue;
        if (field > line) {
            const int late = field - line;
            problems.add(ProblemKind::FieldsOffLines, line, line,
                         "the line holds " + std::to_string(late + 1) +
                             " fields (a comma outside double quotes?), so each later line "
                             "lands " +
                             plural(static_cast<std::size_t>(late), "record", "records") + " late");
        } else if (l > 0 && !lfAlone(lineEnds_[l - 1])) {
            std::size_t last = l;
            while (last + 1 < lineEnds_.size() && fieldOfByte(lineEnds_[last + 1]) == field) ++last;
            problems.add(ProblemKind::FieldsOffLines, field, line - 1,
                         "the field runs on over lines " + std::to_string(line - 1) + " to " +
                             std::to_string(last + 1) + " (a double quote left open?)");
        }
        return;
    }
}

}  // namespace kestrova
