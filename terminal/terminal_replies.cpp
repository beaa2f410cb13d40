// TerminalReplies: the replies and strings a terminal sends, as tables, and the reading of the
// two reports that are kept. Never touches a file descriptor.
#include "terminal/terminal_replies.hpp"

#include <algorithm>
#include <utility>

#include "terminal/control_sequences.hpp"

namespace kestrova {

namespace {

// The control strings a terminal may send (replies to queries, or a paste of one): DCS, OSC,
// SOS, PM and APC, by the byte after ESC. Each runs to ST (ESC \\) or BEL and is no key; CAN and
// SUB cancel one, and an ESC that does not begin ST ends it and starts what follows. The
// introducer alone, with nothing after it before the timeout (or an ESC after it), is the key
// those two bytes are when typed: Alt with the letter, or a key with no meaning.
struct StringRow {
    char introducer;
    bool dcs;
};
constexpr StringRow stringIntroducers[] = {
    {sequences::deviceControlString, true},
    {sequences::operatingSystemCommand, false},
    {sequences::startOfString, false},
    {sequences::privacyMessage, false},
    {sequences::applicationProgramCommand, false},
};
// The DCS string that is a tab stop report (DECTABSR), before the columns.
constexpr std::string_view tabStopReportPrefix = "2$u";

// Final bytes of reports the terminal may send unasked; they are no keys and are dropped.
constexpr char droppedFinals[] = {
    'I',  // focus in
    'O',  // focus out
};

// The final byte of a cursor position report, ESC [ row ; column R, and its parameters.
constexpr std::uint8_t cursorReportFinal = 'R';
constexpr std::size_t cursorReportParameters = 2;

constexpr std::uint8_t mouseFinal = 'M';
constexpr std::size_t mouseReportBytes = 3;

const StringRow* stringRow(std::uint8_t introducer) {
    const auto* row = std::find_if(std::begin(stringIntroducers), std::end(stringIntroducers),
                                   [&](const StringRow& r) { return r.introducer == introducer; });
    return row != std::end(stringIntroducers) ? row : nullptr;
}

// A reply of `consumed` bytes that reports nothing kept.
constexpr TerminalReplies::Reply dropped(std::size_t consumed) { return {consumed, std::nullopt}; }

// Mouse reports are dropped whole: the old form ESC [ M with three bytes of button and position,
// and urxvt's ESC [ b ; x ; y M (SGR's ESC [ < ... is private).
TerminalReplies::Reply mouseReport(std::string_view s, bool decide, const CsiParts& parts) {
    const std::size_t i = parts.finalAt;
    if (parts.parameterCount > 0) return dropped(i + 1);
    if (s.size() < i + 1 + mouseReportBytes) return dropped(decide ? s.size() : 0);
    return dropped(i + 1 + mouseReportBytes);
}

// The columns of a tab stop report's text after its prefix: numbers separated by '/', ascending
// from 1, or none at all; nullopt for any other text.
std::optional<std::vector<int>> tabStopColumns(std::string_view text) {
    std::vector<int> columns;
    int column = 0;
    bool digits = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/') {
            if (!digits) {
                if (i == text.size() && columns.empty()) break;  // no stops at all
                return std::nullopt;
            }
            if (!columns.empty() && column <= columns.back()) return std::nullopt;
            columns.push_back(column);
            column = 0;
            digits = false;
        } else if (text[i] >= '0' && text[i] <= '9') {
            column = std::min(column * 10 + (text[i] - '0'), 99999);
            digits = true;
        } else {
            return std::nullopt;  // not a report after all
        }
    }
    if (!columns.empty() && columns.front() < 1) return std::nullopt;
    return columns;
}

}  // namespace

std::optional<TerminalReplies::Reply> TerminalReplies::replyOf(std::string_view s, bool decide,
                                                               const CsiParts& parts) {
    const auto final = static_cast<std::uint8_t>(s[parts.finalAt]);
    const std::size_t consumed = parts.finalAt + 1;
    if (parts.privateForm || parts.intermediates > 0) return dropped(consumed);
    if (final == mouseFinal) return mouseReport(s, decide, parts);
    if (final == cursorReportFinal && parts.parameterCount == cursorReportParameters) {
        return Reply{consumed, Position{std::max(parts.parameter(0, 1), 1),
                                        std::max(parts.parameter(1, 1), 1)}};
    }
    if (std::find(std::begin(droppedFinals), std::end(droppedFinals), final) !=
        std::end(droppedFinals)) {
        return dropped(consumed);
    }
    return std::nullopt;
}

bool TerminalReplies::opensString(std::uint8_t introducer) {
    return stringRow(introducer) != nullptr;
}

void TerminalReplies::beginString(std::uint8_t introducer) {
    const StringRow* row = stringRow(introducer);
    string_ = ControlString{.active = true, .keep = row != nullptr && row->dcs, .text = {}};
}

std::size_t TerminalReplies::readString(std::string_view s, bool decide) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(s[i]);
        if (c == sequences::bell) {
            endString(true);
            return i + 1;
        }
        if (c == sequences::cancel || c == sequences::substitute) {
            endString(false);
            return i + 1;
        }
        if (c == sequences::escape) {
            if (i + 1 < s.size()) {
                const bool terminator = s[i + 1] == sequences::stringTerminatorFinal;
                endString(terminator);
                return terminator ? i + 2 : i;
            }
            // Silence after an ESC inside a string: the first half of an ST that never ended.
            if (decide) {
                endString(false);
                return i + 1;
            }
            return i;
        }
        if (!string_.keep) continue;
        if (string_.text.size() < tabStopReportPrefix.size() + longestTabStopReport) {
            string_.text += static_cast<char>(c);
        } else {  // longer than any report: read to its end and dropped
            string_.keep = false;
            string_.text.clear();
        }
    }
    return s.size();
}

// A control string is over; a tab stop report in it is kept.
void TerminalReplies::endString(bool terminated) {
    const ControlString ended = std::move(string_);
    string_ = ControlString{};
    if (!terminated || !ended.keep) return;
    std::string_view text = ended.text;
    if (!text.starts_with(tabStopReportPrefix)) return;
    text.remove_prefix(tabStopReportPrefix.size());
    if (std::optional<std::vector<int>> columns = tabStopColumns(text)) {
        tabStopReport_ = std::move(columns);
    }
}

void TerminalReplies::keepCursorReport(Position report) {
    // Only the last few are of use; a terminal that keeps sending them costs no memory.
    if (cursorReports_.size() >= keptCursorReports) cursorReports_.erase(cursorReports_.begin());
    cursorReports_.push_back(report);
}

std::vector<Position> TerminalReplies::takeCursorReports() {
    std::vector<Position> reports;
    reports.swap(cursorReports_);
    return reports;
}

std::optional<std::vector<int>> TerminalReplies::takeTabStopReport() {
    std::optional<std::vector<int>> report;
    report.swap(tabStopReport_);
    return report;
}

}  // namespace kestrova
