// The questions the console asks its terminal, and their answers: where the cursor is (ESC [ 6 n)
// and, in the start-up query before the first frame, whether ESC [ n b (REP) works where that is
// not known and, of xterm itself, which tab stops it has. Forms the requests and reads the
// answers from the terminal's input; the console writes the requests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_grid.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/terminal_capabilities.hpp"

namespace kestrova {

// How long the terminal is given to answer.
inline constexpr int cursorReportTimeoutMs = 200;

// The request of the cursor's position alone.
std::string cursorPositionRequest();

// Reads the terminal's answers to a request just sent from `fd` through `decoder`, until
// `wanted` cursor position reports came, cursorReportTimeoutMs passed or the input ended: the
// reports, oldest first. Keys typed meanwhile stay in the decoder.
std::vector<Position> awaitCursorReports(int fd, KeyDecoder& decoder, std::size_t wanted);

// The cursor a report puts it at, within the screen: row and column at most 25 and 80.
std::optional<Position> cursorOnScreen(const std::vector<Position>& reports);

// The probe for ESC [ n b (REP) that goes out with the cursor position request at start, so
// that it costs no round trip of its own: a position request, a glyph, a repeat of it by
// repeatProbeCount, a second position request, then the cells blanked and the cursor put back
// where it was (DECSC/DECRC). Where the terminal can switch autowrap off (rmam), it is off
// during the probe, so that a probe in the last column never wraps; it is on again afterwards.
std::string repeatProbeRequest(const TerminalCapabilities& capabilities);
constexpr int repeatProbeCount = 1;
// What the answers to the probe say: true when the cursor moved by the glyph and its repeats,
// false when it moved otherwise, nullopt when they do not tell (too few answers, or the cursor
// too near the right edge of a window that is windowColumns wide).
std::optional<bool> repeatProbeVerdict(const std::vector<Position>& reports, int windowColumns);

// The request for the terminal's tab stops (DECTABSR), sent in the same write as the first
// cursor position request where the terminal reportsTabStops.
inline constexpr std::string_view tabStopRequest = "\x1b[2$w";

// The start-up query, in one write before the first frame: the tab stop request where the
// terminal reportsTabStops, ahead of the position request, so that its answer comes first; and
// the position request, with the REP probe where REP is not known. It refers to the terminal's
// capabilities, which must outlive it and stay as they are while it is asked.
class StartupQuery {
public:
    explicit StartupQuery(const TerminalCapabilities& terminal);
    explicit StartupQuery(TerminalCapabilities&&) = delete;

    struct Answers {
        std::optional<Position> cursor;  // on the screen
        bool repeatGlyph = false;        // REP was known, or the probe found it works
        // The terminal's tab stops, where it told them within the wait.
        std::optional<std::vector<int>> tabStops;
    };

    std::string request() const;
    std::size_t reportsWanted() const { return probe_ ? 2 : 1; }
    // What the reports and the tab stop report that came with them say, in a window this wide.
    Answers answers(const std::vector<Position>& reports, std::optional<std::vector<int>> tabStops,
                    int windowColumns) const;

private:
    const TerminalCapabilities& terminal_;
    bool probe_;
};

}  // namespace kestrova
