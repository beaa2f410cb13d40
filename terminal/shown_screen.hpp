// ShownScreen: what the terminal shows, as the frame encoder knows it: each cell's glyph and pen,
// where the cursor is, the pen in use and the tab stops. One value, changed by each step of a
// frame as it writes the bytes that change the terminal; it writes nothing itself.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "terminal/cell_grid.hpp"
#include "terminal/pen.hpp"

namespace kestrova {

inline constexpr std::size_t screenCells = screenRows * screenColumns;

// The index of a cell in a row-by-row array of the screen's cells; row and column 1-based.
constexpr std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>((row - 1) * screenColumns + (column - 1));
}

// Tab stops by column number (1-80; bit 0 unused).
using TabStops = std::bitset<screenColumns + 1>;

struct ShownCell {
    std::uint8_t glyph = ' ';  // the first byte with the same glyph
    Pen pen;
};

struct ShownScreen {
    std::array<ShownCell, screenCells> cells{};
    int row = 0;             // 0: not known
    int column = 0;          // 0: not known (after a glyph in the last column)
    std::optional<Pen> pen;  // the pen in use; nothing: not known
    // The tab stops the terminal has, where they are known (after a clear of them all); those
    // still to be set, each when the cursor next stops in its column; and whether frames
    // changed the terminal's stops since it was given.
    bool tabsKnown = false;
    TabStops tabs;
    TabStops pendingTabs;
    bool tabsChanged = false;
};

}  // namespace kestrova
