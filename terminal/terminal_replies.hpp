// TerminalReplies: what a terminal sends among the keys that is no key. The cursor position
// reports and the tab stop report that answer the start-up queries are kept until taken; mouse
// and focus reports, other replies, and the control strings (DCS, OSC, SOS, PM, APC) a terminal
// may send or a paste may hold are dropped whole. The key decoder finds where each begins in the
// bytes it reads and hands it here. Values and bytes only: it never reads or waits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_grid.hpp"

namespace kestrova {

// The parts of a control sequence ESC [ ... before its final byte, as the key decoder reads
// them: parameters 0x30-0x3F, then intermediates 0x20-0x2F.
struct CsiParts {
    static constexpr std::size_t maxParameters = 8;
    std::array<int, maxParameters> parameters{};  // -1: a parameter left out
    std::size_t parameterCount = 0;
    bool privateForm = false;  // ESC [ ? ..., ESC [ < ...: replies and mouse reports
    std::size_t intermediates = 0;
    std::size_t finalAt = 0;  // where the final byte is

    int parameter(std::size_t n, int fallback) const {
        return n < parameterCount && parameters[n] >= 0 ? parameters[n] : fallback;
    }
};

class TerminalReplies {
public:
    // Cursor position reports kept until taken; older ones are dropped.
    static constexpr std::size_t keptCursorReports = 4;
    // The most of a tab stop report's text that is kept; a longer one is dropped.
    static constexpr std::size_t longestTabStopReport = 64 * 1024;

    // A whole control sequence that is a reply: the bytes it takes (0: the rest of it has not
    // come yet), and the position it reports when it is a cursor position report.
    struct Reply {
        std::size_t consumed = 0;
        std::optional<Position> cursor;
    };
    // What a control sequence ESC [ ... is, its final byte at parts.finalAt, when it is a reply;
    // nullopt when it is a key. `decide`: no more bytes will come for it.
    static std::optional<Reply> replyOf(std::string_view s, bool decide, const CsiParts& parts);

    // Whether the byte after ESC opens a control string.
    static bool opensString(std::uint8_t introducer);
    // The control string that introducer opens is read from now on.
    void beginString(std::uint8_t introducer);
    bool inString() const { return string_.active; }
    // Reads on in the control string: how many of the bytes it took. It goes on past them
    // unless they ended it; an ESC at the very end waits for the byte that tells whether it
    // begins ST, unless `decide`.
    std::size_t readString(std::string_view s, bool decide);
    // Silence, or the end of input, inside a control string: it ends there and is dropped, so
    // that one that never ends swallows no key typed after it.
    void abandonString() { endString(false); }

    // A cursor position report read; only the last keptCursorReports are kept.
    void keepCursorReport(Position report);
    // Every cursor position report kept since the last call, oldest first.
    std::vector<Position> takeCursorReports();
    // The latest tab stop report (DECTABSR: DCS 2 $ u, the columns of the stops separated by
    // '/', ST) read since the last call: the columns, ascending.
    std::optional<std::vector<int>> takeTabStopReport();
    // Drops every report and the control string being read.
    void clear() { *this = TerminalReplies{}; }

private:
    // A control string being read: whether one is, and of a DCS what it says so far.
    struct ControlString {
        bool active = false;
        bool keep = false;  // a DCS no longer than any report, which may be a tab stop report
        std::string text;
    };

    void endString(bool terminated);

    std::vector<Position> cursorReports_;
    std::optional<std::vector<int>> tabStopReport_;
    ControlString string_;
};

}  // namespace kestrova
