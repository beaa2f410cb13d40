// FrameTarget: what one frame asks the terminal to show, in the terminal's own terms: each cell's
// glyph and pen and the cursor; and ExactCells, the cells that must be exact rather than only
// look right in one way of writing it. Made once per frame and passed along, unchanged, to every
// step that writes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "terminal/pen.hpp"
#include "terminal/shown_screen.hpp"

namespace kestrova {

struct TargetCell {
    std::uint8_t glyph = ' ';  // the first byte with the same glyph
    Pen pen;
};

// The cells that must be exact, foreground included: the one under the cursor and perhaps a few
// after it, first to last.
struct ExactCells {
    std::size_t first = 0;
    std::size_t last = 0;
    bool contains(std::size_t index) const { return index >= first && index <= last; }
};

struct FrameTarget {
    std::array<TargetCell, screenCells> cells{};
    int cursorRow = 1;     // 1-25
    int cursorColumn = 1;  // 1-80: the pending wrap shows in column 80

    std::size_t cursorCell() const { return cellIndex(cursorRow, cursorColumn); }
};

}  // namespace kestrova
