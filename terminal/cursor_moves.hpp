// CursorMoves: the cheapest bytes that take the terminal's cursor to a cell of the frame: line
// feeds, reverse line feeds, row and column addresses, relative moves, carriage returns,
// backspaces, tabs to the stops the terminal is known to have, or rewriting the few cells in
// between where the pen in use shows them right; and a tab stop still to be set where the cursor
// stops.
#pragma once

#include <string>

#include "terminal/frame_target.hpp"
#include "terminal/shown_screen.hpp"
#include "terminal/terminal_capabilities.hpp"
#include "terminal/terminal_dialect.hpp"

namespace kestrova {

// The length of the cheapest move along a row from `from` to `to` without tabs or rewriting, as
// weighed against writing blanks: nothing, a column address, a relative move, or a carriage
// return and a move right.
int rowMoveLength(const TerminalCapabilities& capabilities, int from, int to);

class CursorMoves {
public:
    // `exact`: the cells of the frame that must be exact in the way of writing it being tried.
    CursorMoves(const TerminalDialect& dialect, const FrameTarget& frame, ExactCells exact)
        : dialect_(dialect), frame_(frame), exact_(exact) {}

    // Appends the move from where the screen's cursor is to (row, column) and sets a stop still
    // to be set there.
    void moveTo(ShownScreen& screen, int row, int column, std::string& out) const;

private:
    // A way along the row, and whether it rewrites the cells it passes.
    struct RowMove {
        std::string bytes;
        bool rewrites = false;
    };
    std::string vertical(const ShownScreen& screen, int row) const;
    RowMove horizontal(const ShownScreen& screen, int row, int column) const;
    std::string fromRowStart(const ShownScreen& screen, int row, int column) const;
    std::string rewrite(const ShownScreen& screen, int row, int column) const;
    void setPendingStop(ShownScreen& screen, int column, std::string& out) const;

    const TerminalDialect& dialect_;
    const FrameTarget& frame_;
    const ExactCells exact_;
};

}  // namespace kestrova
