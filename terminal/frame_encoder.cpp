// FrameEncoder: the frame loop, and the choice between the changes alone, a clear and a scroll.
// Writes to no file.
#include "terminal/frame_encoder.hpp"

#include <algorithm>

#include "terminal/cell_writer.hpp"
#include "terminal/control_sequences.hpp"
#include "terminal/cursor_moves.hpp"
#include "terminal/renditions.hpp"
#include "terminal/scroll_search.hpp"
#include "terminal/tab_planner.hpp"

namespace kestrova {

namespace {

// How many blanks after the cursor are made exact with it, in a frame that changes at least
// this many cells.
constexpr int lookAhead = 2;
constexpr int redrawCells = 40;
// A frame shorter than this is never tried against a clear of the whole screen or a scroll.
constexpr std::size_t clearWorthTrying = 32;

// Keeps the other way of writing the frame where its bytes are fewer.
void keepShorter(std::string& out, ShownScreen& screen, std::string other,
                 const ShownScreen& otherScreen) {
    if (other.size() >= out.size()) return;
    out = std::move(other);
    screen = otherScreen;
}

}  // namespace

FrameEncoder::FrameEncoder(TerminalCapabilities capabilities)
    : dialect_(std::move(capabilities)), modes_(dialect_.capabilities) {}

std::string FrameEncoder::giveBack() const {
    const EraseLooks& looks = dialect_.looks;
    const auto blank = [&looks](const ShownCell& cell) { return looks.isBlank(cell.glyph); };
    const auto coloured = [&looks](const ShownCell& cell) {
        return looks.blankLook(cell.pen) != EraseLooks::defaultLook;
    };
    const bool blankInColour = known_ && std::ranges::all_of(shown_.cells, blank) &&
                               std::ranges::any_of(shown_.cells, coloured);
    return modes_.giveBack({known_, shown_.pen, shown_.tabsChanged, blankInColour});
}

void FrameEncoder::invalidate() {
    known_ = false;
    largeCursor_.reset();
}

std::string FrameEncoder::notice(const std::vector<std::string>& lines, int windowRows) {
    invalidate();
    std::string out = resetPrefix() + std::string(sequences::eraseScreen) + "\x1b[H";
    int row = 1;
    for (const std::string& line : lines) {
        out += "\x1b[" + std::to_string(row++) + ";1H";
        for (char c : line) out += Renditions::asciiGlyph(static_cast<std::uint8_t>(c));
    }
    // The cursor waits below the lines, so that whatever the shell writes once the guide is
    // left from the notice (Ctrl+C, a signal) comes after them instead of over them; in a window
    // they fill, after the last one.
    if (row <= windowRows) out += "\x1b[" + std::to_string(row) + ";1H";
    return out;
}

FrameTarget FrameEncoder::targetOf(const CellGrid& grid) const {
    FrameTarget frame;
    for (std::size_t i = 0; i < grid.cells.size(); ++i) {
        const Cell& cell = grid.cells[i];
        frame.cells[i] = TargetCell{dialect_.renditions.canonical(cell.character),
                                    dialect_.renditions.pen(cell.attribute)};
    }
    frame.cursorRow = std::clamp(grid.cursor.row, 1, screenRows);
    frame.cursorColumn = std::clamp(grid.cursor.column, 1, screenColumns);
    return frame;
}

void FrameEncoder::clearInto(ShownScreen& screen, BlankLook look, std::string& out) const {
    const EraseLooks& looks = dialect_.looks;
    std::optional<Pen> pen = looks.erasePen(*screen.pen, look);
    if (!pen) pen = looks.erasePen(*screen.pen, EraseLooks::defaultLook);
    dialect_.sgr.apply(screen.pen, *pen, out);
    out += sequences::eraseScreen;
    looks.markErased(screen, 0, screen.cells.size());
}

// After a clear, the rest of the frame, with tab stops of its own where they save bytes and
// the stops the terminal had can be given back.
void FrameEncoder::writeAfterClear(ShownScreen& cleared, const FrameTarget& frame,
                                   std::string& out) const {
    if (modes_.ownTabStops()) {
        TabPlanner(dialect_.looks, cleared, frame).plan(cleared, out);
    }
    writeChanges(cleared, frame, out);
}

// The cell under the cursor must be exact. Typing moves the cursor right, onto cells that must
// then be exact too: a frame that draws a new screen also makes the few blanks just after the
// cursor exact, so that the echo of a typed character in other colours need not switch colours
// back to fix the cell it moves onto.
ExactCells FrameEncoder::exactCellsFor(const ShownScreen& screen, const FrameTarget& frame) const {
    const EraseLooks& looks = dialect_.looks;
    const std::size_t cursorCell = frame.cursorCell();
    ExactCells exact{cursorCell, cursorCell};
    int changed = 0;
    for (std::size_t i = 0; i < screen.cells.size() && changed < redrawCells; ++i) {
        if (!looks.looksRight(screen.cells[i], frame.cells[i], false)) ++changed;
    }
    if (changed < redrawCells) return exact;
    const int lastColumn = std::min(frame.cursorColumn + lookAhead, screenColumns - 1);
    for (int k = frame.cursorColumn + 1; k <= lastColumn; ++k) {
        const std::size_t index = cursorCell + static_cast<std::size_t>(k - frame.cursorColumn);
        if (!looks.isBlank(frame.cells[index].glyph)) break;
        exact.last = index;
    }
    return exact;
}

void FrameEncoder::writeChanges(ShownScreen& screen, const FrameTarget& frame,
                                std::string& out) const {
    const ExactCells exact = exactCellsFor(screen, frame);
    const CursorMoves moves(dialect_, frame, exact);
    const CellWriter writer(dialect_, frame, exact);
    for (int row = 1; row <= screenRows; ++row) {
        int column = 1;
        while (column <= screenColumns) {
            const std::size_t index = cellIndex(row, column);
            if (dialect_.looks.looksRight(screen.cells[index], frame.cells[index],
                                          exact.contains(index))) {
                ++column;
                continue;
            }
            moves.moveTo(screen, row, column, out);
            column = writer.writeFrom(screen, row, column, out);
        }
    }
    moves.moveTo(screen, frame.cursorRow, frame.cursorColumn, out);
}

// Everything again after the terminal was lost: its modes reset, a clear in the look of most
// blanks, then what the clear did not make right. The tab stops frames set stay changed.
std::string FrameEncoder::repaint(const FrameTarget& frame) {
    ShownScreen fresh;
    fresh.tabsChanged = shown_.tabsChanged;
    std::string out = resetPrefix();
    fresh.pen = Pen{};
    // Setting the scroll region homes the cursor.
    if (dialect_.capabilities.scrollRegion) fresh.row = fresh.column = 1;
    clearInto(fresh, dialect_.looks.clearLook(frame), out);
    writeAfterClear(fresh, frame, out);
    shown_ = fresh;
    known_ = true;
    return out;
}

// The changes alone; or, where that is long, a clear first or rows scrolled by the terminal
// first, whichever is shortest.
std::string FrameEncoder::update(const FrameTarget& frame) {
    ShownScreen chosen = shown_;
    std::string out;
    writeChanges(chosen, frame, out);
    if (out.size() >= clearWorthTrying) {
        ShownScreen cleared = shown_;
        std::string clearing;
        clearInto(cleared, dialect_.looks.clearLook(frame), clearing);
        writeAfterClear(cleared, frame, clearing);
        keepShorter(out, chosen, std::move(clearing), cleared);
    }
    if (dialect_.capabilities.scrollRegion && out.size() >= clearWorthTrying) {
        if (const std::optional<Scroll> scroll = ScrollSearch(dialect_, shown_, frame).best()) {
            ShownScreen scrolled = shown_;
            std::string scrolling;
            applyScroll(dialect_, scrolled, *scroll, scrolling);
            writeChanges(scrolled, frame, scrolling);
            keepShorter(out, chosen, std::move(scrolling), scrolled);
        }
    }
    shown_ = chosen;
    return out;
}

std::string FrameEncoder::cursorShapeAndBell(const CellGrid& grid) {
    const TerminalCapabilities& c = dialect_.capabilities;
    std::string out;
    if (!c.cursorShapeNormal.empty() && largeCursor_ != grid.largeCursor) {
        out += grid.largeCursor ? c.cursorShapeLarge : c.cursorShapeNormal;
    }
    largeCursor_ = grid.largeCursor;
    if (bellPending_) {
        out += '\a';
        bellPending_ = false;
    }
    return out;
}

std::string FrameEncoder::encode(const CellGrid& grid) {
    const FrameTarget frame = targetOf(grid);
    std::string out = known_ ? update(frame) : repaint(frame);
    return out += cursorShapeAndBell(grid);
}

}  // namespace kestrova
