// FrameEncoder: keeps what the terminal shows and computes the bytes that make it show a new
// grid in that terminal's own dialect (its TerminalCapabilities): only the cells whose look
// changed, the cheapest cursor moves, erases and repeats where they are shorter, SGR only where
// the colours change. Pure: it never writes; the console sends each frame in one write.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_grid.hpp"
#include "terminal/terminal_capabilities.hpp"

namespace kestrova {

class FrameEncoder {
public:
    FrameEncoder() : FrameEncoder(TerminalCapabilities::xtermLike()) {}
    explicit FrameEncoder(TerminalCapabilities capabilities);

    // The bytes of one frame that take the terminal from what it shows to the grid, with the
    // cursor at the grid's cursor (column 80 for the pending wrap) in its shape, and a queued
    // bell. Empty when nothing differs. After invalidate() the frame first resets the
    // terminal's modes and clears it, then writes every cell that the clear did not already
    // make look right.
    std::string encode(const CellGrid& grid);
    // What the terminal shows is no longer known: the next frame repaints everything.
    void invalidate();
    // A bell goes out with the next frame (one, however many were asked for).
    void bell() { bellPending_ = true; }
    // The bytes that blank the terminal and show one line of plain text at its top-left corner
    // instead of the grid (a window too small for it). The next frame repaints everything.
    std::string notice(std::string_view text);
    // The bytes that give the terminal back as a shell expects it: autowrap on, colours reset,
    // the terminal's own cursor shape, the cursor shown, and the tab stops it had (where this
    // encoder may set stops of its own): those found, else the first ones.
    std::string restore() const;
    // The same, cut to what this encoder changed since its last full repaint: the colours
    // reset only where the last pen is not the default one, the cursor shown again only where
    // no frame has shown it since the terminal was last given to another program, the tab
    // stops only where frames set stops of their own. Before any frame (nothing known) it is
    // the whole restore but for the tab stops, which are put back only where they were changed.
    std::string giveBack() const;
    // How wide the window is, for the tab stops put back: a clear of the stops reaches past
    // the 80 columns drawn. 80 until told; at most `widestWindow`, the most a terminal can say.
    static constexpr int widestWindow = 0xFFFF;
    void setWindowColumns(int columns) {
        windowColumns_ = std::clamp(columns, screenColumns, widestWindow);
    }
    // The columns of the tab stops the terminal said it had when it was given (ascending):
    // these are given back, exactly, instead of a stop every `initialTabs` columns. Columns
    // past the window's width cannot be set and are left out.
    void setTabStopsFound(std::vector<int> columns) { tabStopsFound_ = std::move(columns); }
    // The bytes every full repaint starts with (modes reset, before the clear).
    std::string resetPrefix() const;

    // The SGR sequence of an attribute byte from the default colours (reset form).
    std::string sgrFor(std::uint8_t attribute) const;
    // The bytes a cell byte is shown as.
    std::string_view glyphFor(std::uint8_t byte) const { return glyph_[byte]; }
    const TerminalCapabilities& capabilities() const { return capabilities_; }

    // What a terminal holds in a cell, as the encoder knows it: a rendition (colour codes of
    // this terminal's colour mode, 0-15 or `defaultColour`, and the attributes).
    static constexpr std::uint8_t defaultColour = 0xFF;
    static constexpr std::uint8_t unknownColour = 0xFE;  // an erased cell's foreground
    struct Pen {
        std::uint8_t foreground = defaultColour;
        std::uint8_t background = defaultColour;
        bool bold = false;
        bool blink = false;
        bool reverse = false;
        friend bool operator==(const Pen&, const Pen&) = default;
    };
    // The rendition an attribute byte is shown in on this terminal.
    Pen penFor(std::uint8_t attribute) const { return pen_[attribute]; }

private:
    struct Shown {
        std::uint8_t glyph = ' ';  // the first byte with the same glyph
        Pen pen;
    };
    using TabStops = std::bitset<screenColumns + 1>;  // by column number
    struct State {
        std::array<Shown, screenRows * screenColumns> cells{};
        int row = 0;     // 0: not known
        int column = 0;  // 0: not known (after a glyph in the last column)
        std::optional<Pen> pen;
        // The tab stops the terminal has, where they are known (after a clear of them all);
        // those still to be set, each when the cursor next stops in its column; and whether
        // these frames changed the terminal's stops.
        bool tabsKnown = false;
        TabStops tabs;
        TabStops pendingTabs;
        bool tabsChanged = false;
    };
    struct Target {
        std::uint8_t glyph;
        Pen pen;
    };

    struct Scroll {
        int top, bottom;  // the scroll region
        int by;           // rows move up by this many (down where negative)
    };
    void encodeInto(State& state, const CellGrid& grid, std::string& out) const;
    std::optional<Scroll> findScroll() const;
    void scrollInto(State& state, const Scroll& scroll, std::string& out) const;
    void clearInto(State& state, std::uint16_t look, std::string& out) const;
    void encodeAfterClear(State& cleared, const CellGrid& grid, std::string& out) const;
    void planTabs(State& cleared, std::string& out) const;
    std::string tabRestore() const;
    std::string restoreModes() const;
    int writeFrom(State& state, int row, int column, std::string& out) const;
    void writeCell(State& state, int row, int column, const Pen& pen, std::string& out) const;
    void moveCursor(State& state, int row, int column, std::string& out) const;
    void setPendingStop(State& state, int column, std::string& out) const;
    std::string horizontalMove(const State& state, int fromColumn, int row, int column,
                               bool& rewrites) const;
    void setPen(State& state, const Pen& pen, std::string& out) const;
    std::string sgrChange(const std::optional<Pen>& from, const Pen& to) const;
    std::optional<Pen> erasePen(const Pen& current, std::uint16_t look) const;
    void markErased(State& state, std::size_t first, std::size_t count) const;
    bool looksRight(const Shown& shown, const Target& target, bool exact) const;
    std::uint16_t blankLook(const Pen& pen) const;
    bool isBlank(std::uint8_t glyph) const { return blank_[glyph]; }

    TerminalCapabilities capabilities_;
    std::array<Pen, 256> pen_{};
    std::array<std::string_view, 256> glyph_{};
    std::array<std::uint8_t, 256> canonical_{};
    std::array<bool, 256> blank_{};
    // The cells the frame being encoded asks for.
    std::array<Target, screenRows * screenColumns> targets_{};
    // The cells that must be exact, not only look right: the one under the cursor and
    // perhaps a few after it.
    mutable std::size_t exactFirst_ = 0;
    mutable std::size_t exactLast_ = 0;
    bool mustBeExact(std::size_t index) const {
        return index >= exactFirst_ && index <= exactLast_;
    }

    State state_;
    bool known_ = false;
    int windowColumns_ = screenColumns;
    std::optional<std::vector<int>> tabStopsFound_;
    std::optional<bool> largeCursor_;
    bool bellPending_ = false;
};

}  // namespace kestrova
