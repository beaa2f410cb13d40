// Expected rows of the screen, as TextScreen::rowText gives them: 80 characters each.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/cell_grid.hpp"

namespace kestrova::testing {

// The text from column 1, then blanks to column 80.
inline std::string padded(std::string_view text) {
    std::string row(text);
    row.resize(screenColumns, ' ');
    return row;
}

inline std::string spaces(std::size_t n) { return std::string(n, ' '); }

// One row with each text placed at its column.
inline std::string screenLine(std::initializer_list<std::pair<int, std::string_view>> parts = {}) {
    std::string row(screenColumns, ' ');
    for (auto [column, text] : parts)
        row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return row;
}

}  // namespace kestrova::testing
