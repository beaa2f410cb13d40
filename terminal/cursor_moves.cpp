// CursorMoves: each way of moving weighed by its length; tabs where the stops are known.
#include "terminal/cursor_moves.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "terminal/control_sequences.hpp"

namespace kestrova {

namespace {

using sequences::counted;
using sequences::countedLength;

// The longest gap of unchanged cells rewritten instead of moving over it; beyond this a move is
// never longer.
constexpr int longestRewrittenGap = 8;
// Backspaces are used for at most this many columns; a tab may overshoot by as many.
constexpr int mostBackspaces = 3;

void keepShorter(std::string& best, std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
}

// Horizontal tabs from the column `from` to the stop in the column, or to the nearest stop
// before it and a move right, or just past it and a few backspaces, after the prefix; empty
// where no stop is on the way or the move would not be shorter than `shorterThan` bytes.
std::string tabMove(const TabStops& stops, int from, int column, bool parameterMoves,
                    std::string_view prefix, std::size_t shorterThan) {
    std::size_t tabs = 0, bestTabs = 0, bestLength = shorterThan;
    int bestStop = 0;
    for (int stop = from + 1; stop < static_cast<int>(stops.size()); ++stop) {
        if (!stops[static_cast<std::size_t>(stop)]) continue;
        ++tabs;
        std::size_t length = prefix.size() + tabs;
        if (stop < column) {
            if (!parameterMoves) continue;
            length += static_cast<std::size_t>(countedLength(column - stop));
        } else if (stop - column > mostBackspaces) {
            break;
        } else {
            length += static_cast<std::size_t>(stop - column);
        }
        if (length < bestLength) {
            bestLength = length;
            bestTabs = tabs;
            bestStop = stop;
        }
        if (stop >= column) break;
    }
    if (bestStop == 0) return {};
    std::string move(prefix);
    move.append(bestTabs, '\t');
    if (bestStop < column) return move += counted(column - bestStop, 'C');
    return move.append(static_cast<std::size_t>(bestStop - column), '\b');
}

}  // namespace

int rowMoveLength(const TerminalCapabilities& capabilities, int from, int to) {
    if (from == to) return 0;
    int best = 1 + (to > 1 ? countedLength(to - 1) : 0);
    if (capabilities.columnAddress) best = std::min(best, countedLength(to));
    if (capabilities.parameterMoves) best = std::min(best, countedLength(to - from));
    return best;
}

// The vertical part of a move: line feeds keep the column (no output processing) and never
// scroll (the scroll region is the whole screen and the cursor is above row 25); reverse line
// feeds never scroll either (the cursor is below row 1).
std::string CursorMoves::vertical(const ShownScreen& screen, int row) const {
    const TerminalCapabilities& c = dialect_.capabilities;
    const int rows = row - screen.row;
    std::string move;
    if (rows > 0) {
        move = std::string(static_cast<std::size_t>(rows), '\n');
        if (c.parameterMoves) keepShorter(move, counted(rows, 'B'));
    } else if (rows < 0) {
        for (int i = 0; i < -rows; ++i) move += sequences::reverseLineFeed;
        if (c.parameterMoves) keepShorter(move, counted(-rows, 'A'));
    }
    if (rows != 0 && c.rowAddress) keepShorter(move, counted(row, 'd'));
    return move;
}

// To the column from the row's start or by its address: a carriage return (and a move right or
// tabs), a column address, or the cursor's whole address.
std::string CursorMoves::fromRowStart(const ShownScreen& screen, int row, int column) const {
    const TerminalCapabilities& c = dialect_.capabilities;
    std::string best = sequences::cursorAddress(row, column);
    if (column == 1) {
        best.assign(1, '\r');
    } else if (c.parameterMoves) {
        std::string move = "\r";
        keepShorter(best, move += counted(column - 1, 'C'));
    }
    if (c.columnAddress) keepShorter(best, counted(column, 'G'));
    if (screen.tabsKnown && column > 1) {
        std::string tabs = tabMove(screen.tabs, 1, column, c.parameterMoves, "\r", best.size());
        if (!tabs.empty()) best = std::move(tabs);
    }
    return best;
}

// The glyphs of the cells from the cursor's column up to the column, where the pen in use shows
// each of them right; empty where it does not.
std::string CursorMoves::rewrite(const ShownScreen& screen, int row, int column) const {
    std::string glyphs;
    for (int k = screen.column; k < column; ++k) {
        const std::size_t index = cellIndex(row, k);
        const TargetCell& target = frame_.cells[index];
        const ShownCell inPen{target.glyph, *screen.pen};
        if (!dialect_.looks.looksRight(inPen, target, exact_.contains(index))) return {};
        glyphs += dialect_.renditions.glyph(target.glyph);
    }
    return glyphs;
}

// The shortest way from the cursor's column to the column, on the row the vertical part of the
// move reaches; empty where the cursor is in that column already.
CursorMoves::RowMove CursorMoves::horizontal(const ShownScreen& screen, int row, int column) const {
    const TerminalCapabilities& c = dialect_.capabilities;
    RowMove best{fromRowStart(screen, row, column)};
    if (screen.column == 0) return best;
    const int distance = column - screen.column;
    if (distance == 0) return {};
    if (distance < 0) {
        if (c.parameterMoves) keepShorter(best.bytes, counted(-distance, 'D'));
        if (-distance <= mostBackspaces)
            keepShorter(best.bytes, std::string(static_cast<std::size_t>(-distance), '\b'));
        return best;
    }
    if (c.parameterMoves) keepShorter(best.bytes, counted(distance, 'C'));
    if (distance <= longestRewrittenGap && screen.pen) {
        std::string glyphs = rewrite(screen, row, column);
        if (!glyphs.empty() && glyphs.size() < best.bytes.size()) best = {std::move(glyphs), true};
    }
    // Tabs only where strictly shorter: the cells rewritten are as good and need no stop.
    if (screen.tabsKnown) {
        std::string tabs =
            tabMove(screen.tabs, screen.column, column, c.parameterMoves, "", best.bytes.size());
        if (!tabs.empty()) best = {std::move(tabs), false};
    }
    return best;
}

// A tab stop still to be set in the column the cursor has reached is set there.
void CursorMoves::setPendingStop(ShownScreen& screen, int column, std::string& out) const {
    const auto at = static_cast<std::size_t>(column);
    if (!screen.pendingTabs[at]) return;
    out += sequences::setTabStop;
    screen.tabs.set(at);
    screen.pendingTabs.reset(at);
    screen.tabsChanged = true;
}

void CursorMoves::moveTo(ShownScreen& screen, int row, int column, std::string& out) const {
    if (screen.row == row && screen.column == column) {
        setPendingStop(screen, column, out);
        return;
    }
    RowMove best{sequences::cursorAddress(row, column)};
    if (screen.row != 0) {
        RowMove along = horizontal(screen, row, column);
        along.bytes.insert(0, vertical(screen, row));
        if (along.bytes.size() < best.bytes.size()) best = std::move(along);
    }
    if (best.rewrites) {
        // The cells in between are now shown in the pen in use.
        for (int k = screen.column; k < column; ++k) {
            const std::size_t index = cellIndex(row, k);
            screen.cells[index] = ShownCell{frame_.cells[index].glyph, *screen.pen};
        }
    }
    out += best.bytes;
    screen.row = row;
    screen.column = column;
    setPendingStop(screen, column, out);
}

}  // namespace kestrova
