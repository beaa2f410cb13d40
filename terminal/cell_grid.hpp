// CellGrid: the picture the terminal backend is asked to show: 25x80 cells of a CP437 byte
// and an attribute byte, and the cursor. Plain data; no behaviour.
#pragma once

#include <array>
#include <cstdint>

#include "terminal/pc_colour.hpp"

namespace kestrova {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;
// Column 81 stands for the pending wrap after a character in column 80.
inline constexpr int pendingWrapColumn = 81;

struct Cell {
    std::uint8_t character = ' ';
    // bit 7 blink, bits 6-4 background 0-7, bits 3-0 foreground 0-15 (packAttribute)
    std::uint8_t attribute = packAttribute(CellLook{});
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Position {
    int row = 1;     // 1-25
    int column = 1;  // 1-81
    friend bool operator==(const Position&, const Position&) = default;
};

struct CellGrid {
    std::array<Cell, screenRows * screenColumns> cells{};
    Position cursor{};
    bool largeCursor = false;  // the line editor's insert mode

    Cell& at(int row, int column) { return cells[(row - 1) * screenColumns + (column - 1)]; }
    const Cell& at(int row, int column) const {
        return cells[(row - 1) * screenColumns + (column - 1)];
    }
    friend bool operator==(const CellGrid&, const CellGrid&) = default;
};

}  // namespace kestrova
