// ScrollSearch: the scroll of the terminal's rows that brings most of them to where a frame has
// them, and the bytes that make the terminal scroll so: a scroll region, line feeds at its
// bottom or reverse line feeds at its top, and the whole screen as the region again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "terminal/frame_target.hpp"
#include "terminal/shown_screen.hpp"
#include "terminal/terminal_dialect.hpp"

namespace kestrova {

struct Scroll {
    int top, bottom;  // the scroll region
    int by;           // rows move up by this many (down where negative)
};

class ScrollSearch {
public:
    ScrollSearch(const TerminalDialect& dialect, const ShownScreen& shown,
                 const FrameTarget& frame);

    // The scroll that brings at least a few rows more to their place than are there already,
    // and most of them; nothing where none does.
    std::optional<Scroll> best() const;

private:
    // A row's looks in one number: rows that look alike have the same one, so that only rows of
    // the same number need comparing cell by cell.
    using RowHash = std::uint64_t;
    template <typename CellArray>
    RowHash hashOf(const CellArray& cells, int row) const;
    bool rowMatches(int shownRow, int targetRow) const;
    // How many rows that are not blank in the frame are where it has them once rows 1 to
    // `bottom` have moved up by `by` (0: as they are).
    int rowsInPlace(int bottom, int by) const;

    const TerminalDialect& dialect_;
    const ShownScreen& shown_;
    const FrameTarget& frame_;
    std::array<RowHash, screenRows + 1> shownRows_{};   // by row number
    std::array<RowHash, screenRows + 1> targetRows_{};  // by row number
    // Rows blank in the frame say nothing about a scroll: blank there, and blank anyway.
    std::array<bool, screenRows + 1> blankTargetRows_{};
};

// Appends the bytes of the scroll and moves the screen's rows as the terminal does; the rows
// brought in are erased in the pen's background.
void applyScroll(const TerminalDialect& dialect, ShownScreen& screen, const Scroll& scroll,
                 std::string& out);

}  // namespace kestrova
