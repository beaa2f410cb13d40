// The terminal's answers read with poll and read, within the time they are given.
#include "platform/posix_terminal_query.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/posix_clock.hpp"
#include "terminal/control_sequences.hpp"

namespace kestrova {

namespace {

constexpr std::string_view positionRequest = "\x1b[6n";

}  // namespace

std::string cursorPositionRequest() { return std::string(positionRequest); }

std::vector<Position> awaitCursorReports(int fd, KeyDecoder& decoder, std::size_t wanted) {
    std::vector<Position> reports;
    const long long deadline = monotonicMs() + cursorReportTimeoutMs;
    for (;;) {
        for (const Position& report : decoder.takeCursorReports()) reports.push_back(report);
        if (reports.size() >= wanted) return reports;
        const long long remaining = deadline - monotonicMs();
        if (remaining <= 0) return reports;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(remaining));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) return reports;
        char chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return reports;
        decoder.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
}

// The cursor is where the first answer put it.
std::optional<Position> cursorOnScreen(const std::vector<Position>& reports) {
    if (reports.empty()) return std::nullopt;
    return Position{std::min(reports.front().row, screenRows),
                    std::min(reports.front().column, screenColumns)};
}

std::string repeatProbeRequest(const TerminalCapabilities& caps) {
    std::string out(sequences::saveCursor);
    out += caps.autowrapOff;
    out += positionRequest;
    out += '-';
    out += "\x1b[" + std::to_string(repeatProbeCount) + "b";
    out += positionRequest;
    out += sequences::restoreCursor;
    out += std::string(1 + repeatProbeCount, ' ');
    out += sequences::restoreCursor;
    out += caps.autowrapOn;
    return out;
}

std::optional<bool> repeatProbeVerdict(const std::vector<Position>& reports, int windowColumns) {
    if (reports.size() < 2) return std::nullopt;
    const Position before = reports[reports.size() - 2];
    const Position after = reports.back();
    // The cursor stops at the last column (or wraps), which hides the repeats.
    if (before.column + 1 + repeatProbeCount > windowColumns) return std::nullopt;
    return after.row == before.row && after.column == before.column + 1 + repeatProbeCount;
}

StartupQuery::StartupQuery(const TerminalCapabilities& terminal)
    : terminal_(terminal), probe_(!terminal.repeatGlyph) {}

std::string StartupQuery::request() const {
    std::string request(terminal_.reportsTabStops ? tabStopRequest : std::string_view());
    return request += probe_ ? repeatProbeRequest(terminal_) : cursorPositionRequest();
}

// The probe's verdict needs both reports. The stops only from an answer within this wait;
// without one, as if never asked.
StartupQuery::Answers StartupQuery::answers(const std::vector<Position>& reports,
                                            std::optional<std::vector<int>> tabStops,
                                            int windowColumns) const {
    Answers answers;
    answers.cursor = cursorOnScreen(reports);
    answers.repeatGlyph = terminal_.repeatGlyph ||
                          (probe_ && repeatProbeVerdict(reports, windowColumns).value_or(false));
    if (terminal_.reportsTabStops) answers.tabStops = std::move(tabStops);
    return answers;
}

}  // namespace kestrova
