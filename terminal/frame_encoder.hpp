// FrameEncoder: keeps what the terminal shows and computes the bytes that make it show a new
// grid in that terminal's own dialect (its TerminalCapabilities): only the cells whose look
// changed, the cheapest cursor moves, erases and repeats where they are shorter, SGR only where
// the colours change. Pure: it never writes; the console sends each frame in one write.
//
// The encoder holds the frame loop: it tries the ways to write a frame (the changes alone, a
// clear first, a scroll first) and keeps the shortest. Each step is a type of its own:
// CursorMoves, CellWriter, ScrollSearch, TabPlanner, over the tables of a TerminalDialect (Sgr,
// EraseLooks, Renditions); TerminalModes has the reset and the give-back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/cell_grid.hpp"
#include "terminal/erase_looks.hpp"
#include "terminal/frame_target.hpp"
#include "terminal/shown_screen.hpp"
#include "terminal/terminal_capabilities.hpp"
#include "terminal/terminal_dialect.hpp"
#include "terminal/terminal_modes.hpp"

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
    // The bytes that blank the terminal and show lines of plain text instead of the grid (a
    // window too small for it), from its top-left corner down in a window of `windowRows`,
    // with the cursor at the start of the row below them where there is one. The next frame
    // repaints everything.
    std::string notice(const std::vector<std::string>& lines, int windowRows);
    // The bytes that give the terminal back as a shell expects it: autowrap on, colours reset,
    // the terminal's own cursor shape, the cursor shown, and the tab stops it had (where this
    // encoder may set stops of its own: those it was told were found).
    std::string restore() const { return modes_.restore(); }
    // The same, cut to what this encoder changed since its last full repaint: the colours
    // reset only where the last pen is not the default one, the cursor shown again only where
    // no frame has shown it since the terminal was last given to another program, the tab
    // stops only where frames set stops of their own. Before any frame (nothing known) it is
    // the whole restore but for the tab stops, which are put back only where they were changed.
    // A screen that shows nothing but blanks, some in colours of the guide's (the last clear
    // of the normal end), is cleared again in the terminal's own colours after the reset; a
    // screen with anything on it (a break's or a fatal error's report) is left as it is.
    std::string giveBack() const;
    // How wide the window is, for the tab stops put back: a clear of the stops reaches past
    // the 80 columns drawn. 80 until told; at most TerminalModes::widestWindow.
    void setWindowColumns(int columns) { modes_.setWindowColumns(columns); }
    // The columns of the tab stops the terminal said it had when it was given (ascending).
    // Only once told them, and where the terminal has the VT100's stops (initialTabs), does a
    // frame set stops of its own; these are given back, exactly. Columns past the window's
    // width cannot be set and are left out.
    void setTabStopsFound(std::vector<int> columns) { modes_.setTabStopsFound(std::move(columns)); }
    // The bytes every full repaint starts with (modes reset, before the clear).
    std::string resetPrefix() const { return modes_.resetPrefix(); }

    const TerminalCapabilities& capabilities() const { return dialect_.capabilities; }

private:
    FrameTarget targetOf(const CellGrid& grid) const;
    // The ways to write a frame, each from a copy of the screen it changes.
    std::string repaint(const FrameTarget& frame);
    std::string update(const FrameTarget& frame);
    void clearInto(ShownScreen& screen, BlankLook look, std::string& out) const;
    void writeAfterClear(ShownScreen& cleared, const FrameTarget& frame, std::string& out) const;
    // The frame loop: every cell that does not look right is written, then the cursor placed.
    void writeChanges(ShownScreen& screen, const FrameTarget& frame, std::string& out) const;
    ExactCells exactCellsFor(const ShownScreen& screen, const FrameTarget& frame) const;
    std::string cursorShapeAndBell(const CellGrid& grid);

    TerminalDialect dialect_;
    TerminalModes modes_;
    ShownScreen shown_;
    bool known_ = false;
    std::optional<bool> largeCursor_;
    bool bellPending_ = false;
};

}  // namespace kestrova
