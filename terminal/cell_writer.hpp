// CellWriter: writes what a cell of the frame that does not look right needs, and perhaps more
// of its row: an erase to the row's end, an erase of a run of blanks, or the glyph in the pen
// that costs least to set and a repeat of it over the cells after it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "terminal/cursor_moves.hpp"
#include "terminal/frame_target.hpp"
#include "terminal/pen.hpp"
#include "terminal/shown_screen.hpp"
#include "terminal/terminal_dialect.hpp"

namespace kestrova {

class CellWriter {
public:
    // `exact`: the cells of the frame that must be exact in the way of writing it being tried.
    CellWriter(const TerminalDialect& dialect, const FrameTarget& frame, ExactCells exact)
        : dialect_(dialect), frame_(frame), exact_(exact) {}

    // Writes from the cell at (row, column), where the cursor is; returns the next column to
    // look at.
    int writeFrom(ShownScreen& screen, int row, int column, std::string& out) const;

private:
    // A run of blanks of one look from a column: its last cell, and its last cell that does not
    // look right yet.
    struct BlankRun {
        int end;
        int lastDirty;
        int length(int column) const { return lastDirty - column + 1; }
    };
    bool dirty(const ShownScreen& screen, std::size_t index) const;
    BlankRun blankRunFrom(const ShownScreen& screen, int row, int column, BlankLook look) const;
    // An erase of the blanks from the column where it is shorter than writing them; the next
    // column to look at, or nothing where no erase was sent.
    std::optional<int> eraseFrom(ShownScreen& screen, int row, int column, std::string& out) const;
    bool eraseIsShorter(const ShownScreen& screen, int row, int column, const BlankRun& run) const;
    Pen cheapestPen(const ShownScreen& screen, std::size_t index) const;
    void writeCell(ShownScreen& screen, int row, int column, const Pen& pen,
                   std::string& out) const;
    // A repeat of the glyph just written over the cells after it; the next column to look at,
    // or nothing where no repeat was sent.
    std::optional<int> repeatAfter(ShownScreen& screen, int row, int column,
                                   std::string& out) const;

    const TerminalDialect& dialect_;
    const FrameTarget& frame_;
    const ExactCells exact_;
};

}  // namespace kestrova
