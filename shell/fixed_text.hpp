// Fixed texts of the menus placed on the screen: a line at a position, and a box of lines one
// below the other. Prints exactly what it is given; never measures, centres or clears.
#pragma once

#include <span>
#include <string_view>

#include "runtime/text_screen.hpp"

namespace kestrova {

// Places the cursor, prints the text and ends the line.
inline void printLineAt(TextScreen& screen, int row, int column, std::string_view text) {
    screen.locate(row, column);
    screen.printText(text, true);
}

// Prints each line at `column`, the first on row `top`, the next ones on the rows below; the
// blanks of the lines paint the box in the current colours.
inline void printBox(TextScreen& screen, std::span<const std::string_view> lines, int top,
                     int column) {
    int row = top;
    for (std::string_view line : lines) printLineAt(screen, row++, column, line);
}

// Whether all lines have one width, as the lines of a box must.
constexpr bool linesOfOneWidth(std::span<const std::string_view> lines) {
    for (std::string_view line : lines)
        if (line.size() != lines.front().size()) return false;
    return !lines.empty();
}

}  // namespace kestrova
