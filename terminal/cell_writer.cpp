// CellWriter: erases weighed against blanks, the pen of a blank, and repeats of a glyph.
#include "terminal/cell_writer.hpp"

#include <algorithm>

#include "terminal/control_sequences.hpp"

namespace kestrova {

namespace {

using sequences::counted;
using sequences::countedLength;

// A run of blanks is erased only where it has at least this many cells up to its last one that
// does not look right.
constexpr int shortestErasedRun = 4;

}  // namespace

bool CellWriter::dirty(const ShownScreen& screen, std::size_t index) const {
    return !dialect_.looks.looksRight(screen.cells[index], frame_.cells[index],
                                      exact_.contains(index));
}

CellWriter::BlankRun CellWriter::blankRunFrom(const ShownScreen& screen, int row, int column,
                                              BlankLook look) const {
    const EraseLooks& looks = dialect_.looks;
    BlankRun run{column, column};
    while (run.end + 1 <= screenColumns) {
        const std::size_t next = cellIndex(row, run.end + 1);
        const TargetCell& target = frame_.cells[next];
        if (!looks.isBlank(target.glyph) || looks.blankLook(target.pen) != look) break;
        ++run.end;
        if (dirty(screen, next)) run.lastDirty = run.end;
    }
    return run;
}

// Erasing leaves the cursor where it is; blanks (or a repeat of one) move it on. Either way the
// cursor then goes on to the next cell that does not look right.
bool CellWriter::eraseIsShorter(const ShownScreen& screen, int row, int column,
                                const BlankRun& run) const {
    const TerminalCapabilities& c = dialect_.capabilities;
    const int n = run.length(column);
    int next = 0;
    for (int k = run.lastDirty + 1; k <= screenColumns && next == 0; ++k) {
        if (dirty(screen, cellIndex(row, k))) next = k;
    }
    int eraseCost = countedLength(n);
    int spaceCost = n;
    if (c.repeatGlyph && n > 1) spaceCost = std::min(spaceCost, 1 + countedLength(n - 1));
    if (next != 0) {
        eraseCost += rowMoveLength(c, column, next);
        spaceCost += rowMoveLength(c, column + n, next);
    }
    return eraseCost < spaceCost;
}

std::optional<int> CellWriter::eraseFrom(ShownScreen& screen, int row, int column,
                                         std::string& out) const {
    const EraseLooks& looks = dialect_.looks;
    const std::size_t index = cellIndex(row, column);
    const TargetCell& target = frame_.cells[index];
    if (!looks.isBlank(target.glyph) || exact_.contains(index)) return std::nullopt;
    const BlankLook look = looks.blankLook(target.pen);
    const std::optional<Pen> erase = looks.erasePen(*screen.pen, look);
    if (!erase) return std::nullopt;
    const BlankRun run = blankRunFrom(screen, row, column, look);
    const int n = run.length(column);
    if (n < shortestErasedRun) return std::nullopt;
    if (run.end == screenColumns) {
        dialect_.sgr.apply(screen.pen, *erase, out);
        out += sequences::eraseToRowEnd;
        looks.markErased(screen, index, static_cast<std::size_t>(screenColumns - column + 1));
        return column;
    }
    if (!dialect_.capabilities.eraseCharacters || !eraseIsShorter(screen, row, column, run)) {
        return std::nullopt;
    }
    dialect_.sgr.apply(screen.pen, *erase, out);
    out += counted(n, 'X');
    looks.markErased(screen, index, static_cast<std::size_t>(n));
    // A cell that must be exact (the cursor's) is left erased, in a foreground not known: it is
    // looked at again and written.
    for (int k = column; k < column + n; ++k) {
        if (exact_.contains(cellIndex(row, k))) return k;
    }
    return column + n;
}

// The target's own pen, or for a blank away from the cursor any pen of its look, whichever
// costs less to set.
Pen CellWriter::cheapestPen(const ShownScreen& screen, std::size_t index) const {
    const EraseLooks& looks = dialect_.looks;
    const TargetCell& target = frame_.cells[index];
    if (!looks.isBlank(target.glyph) || exact_.contains(index)) return target.pen;
    const Pen& current = *screen.pen;
    if (looks.blankLook(current) == looks.blankLook(target.pen)) return current;
    Pen near = current;
    near.reverse = target.pen.reverse;
    if (near.reverse) {
        near.foreground = target.pen.foreground;
        near.bold = target.pen.bold;
    } else {
        near.background = target.pen.background;
    }
    if (dialect_.capabilities.eraseTakesBlink) near.blink = target.pen.blink;
    const Sgr& sgr = dialect_.sgr;
    if (looks.blankLook(near) == looks.blankLook(target.pen) &&
        sgr.change(screen.pen, near).size() < sgr.change(screen.pen, target.pen).size()) {
        return near;
    }
    return target.pen;
}

void CellWriter::writeCell(ShownScreen& screen, int row, int column, const Pen& pen,
                           std::string& out) const {
    const std::size_t index = cellIndex(row, column);
    dialect_.sgr.apply(screen.pen, pen, out);
    out += dialect_.renditions.glyph(frame_.cells[index].glyph);
    screen.cells[index] = ShownCell{frame_.cells[index].glyph, pen};
    // With autowrap off a terminal keeps the cursor in the last column, but not all of them
    // agree on what a relative move does from there: the column is not known.
    screen.column = column < screenColumns ? column + 1 : 0;
}

// A repeat of the glyph runs on over the following cells it shows right, changed or not, up to
// the last changed one, where the repeat is shorter than the glyphs.
std::optional<int> CellWriter::repeatAfter(ShownScreen& screen, int row, int column,
                                           std::string& out) const {
    const ShownCell written = screen.cells[cellIndex(row, column)];
    int last = column;
    for (int k = column + 1; k <= screenColumns; ++k) {
        const std::size_t i = cellIndex(row, k);
        if (frame_.cells[i].glyph != written.glyph) break;
        if (!dialect_.looks.looksRight(written, frame_.cells[i], exact_.contains(i))) break;
        if (dirty(screen, i)) last = k;
    }
    const int m = last - column;
    const auto glyphBytes = static_cast<int>(dialect_.renditions.glyph(written.glyph).size());
    if (m <= 0 || m * glyphBytes <= countedLength(m)) return std::nullopt;
    out += counted(m, 'b');
    for (int k = column + 1; k <= last; ++k) screen.cells[cellIndex(row, k)] = written;
    screen.column = last < screenColumns ? last + 1 : 0;
    return last + 1;
}

int CellWriter::writeFrom(ShownScreen& screen, int row, int column, std::string& out) const {
    if (const std::optional<int> next = eraseFrom(screen, row, column, out)) return *next;
    writeCell(screen, row, column, cheapestPen(screen, cellIndex(row, column)), out);
    if (dialect_.capabilities.repeatGlyph) {
        if (const std::optional<int> next = repeatAfter(screen, row, column, out)) return *next;
    }
    return column + 1;
}

}  // namespace kestrova
