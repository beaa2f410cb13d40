// ScrollSearch: rows compared by a hash of their looks, then cell by cell; the scroll's bytes.
#include "terminal/scroll_search.hpp"

#include <algorithm>
#include <cstdlib>

#include "terminal/control_sequences.hpp"

namespace kestrova {

namespace {

// Scrolls tried: by at most this many rows, where they bring at least this many rows more to
// their place than are there already.
constexpr int maximumScroll = 12;
constexpr int minimumScrollGain = 3;

// A row's hash is FNV-1a over the looks of its cells.
constexpr std::uint64_t fnvOffsetBasis = 14695981039346656037u;
constexpr std::uint64_t fnvPrime = 1099511628211u;

// A cell's look in one number: a blank by its blank look alone (bit 16 set), any other cell by
// its glyph (bits 40-47), foreground (32-39), background (24-31), reverse (bit 20), bold (18)
// and blink (17).
constexpr std::uint64_t blankMark = 0x10000u;
std::uint64_t lookNumber(const EraseLooks& looks, std::uint8_t glyph, const Pen& pen) {
    if (looks.isBlank(glyph)) return blankMark | looks.blankLook(pen);
    return std::uint64_t{glyph} << 40 | std::uint64_t{pen.foreground} << 32 |
           std::uint64_t{pen.background} << 24 | std::uint64_t{pen.bold} << 18 |
           std::uint64_t{pen.blink} << 17 | std::uint64_t{pen.reverse} << 20;
}

}  // namespace

ScrollSearch::ScrollSearch(const TerminalDialect& dialect, const ShownScreen& shown,
                           const FrameTarget& frame)
    : dialect_(dialect), shown_(shown), frame_(frame) {
    for (int row = 1; row <= screenRows; ++row) {
        const auto at = static_cast<std::size_t>(row);
        shownRows_[at] = hashOf(shown.cells, row);
        targetRows_[at] = hashOf(frame.cells, row);
        bool blank = true;
        for (int column = 1; column <= screenColumns && blank; ++column) {
            blank = dialect.looks.isBlank(frame.cells[cellIndex(row, column)].glyph);
        }
        blankTargetRows_[at] = blank;
    }
}

template <typename CellArray>
ScrollSearch::RowHash ScrollSearch::hashOf(const CellArray& cells, int row) const {
    RowHash hash = fnvOffsetBasis;
    for (int column = 1; column <= screenColumns; ++column) {
        const auto& cell = cells[cellIndex(row, column)];
        hash = (hash ^ lookNumber(dialect_.looks, cell.glyph, cell.pen)) * fnvPrime;
    }
    return hash;
}

bool ScrollSearch::rowMatches(int shownRow, int targetRow) const {
    if (shownRows_[static_cast<std::size_t>(shownRow)] !=
        targetRows_[static_cast<std::size_t>(targetRow)]) {
        return false;
    }
    for (int column = 1; column <= screenColumns; ++column) {
        if (!dialect_.looks.looksRight(shown_.cells[cellIndex(shownRow, column)],
                                       frame_.cells[cellIndex(targetRow, column)], false)) {
            return false;
        }
    }
    return true;
}

int ScrollSearch::rowsInPlace(int bottom, int by) const {
    int matches = 0;
    for (int row = 1; row <= bottom; ++row) {
        const int from = row + by;
        if (from < 1 || from > bottom || blankTargetRows_[static_cast<std::size_t>(row)]) continue;
        if (rowMatches(from, row)) ++matches;
    }
    return matches;
}

std::optional<Scroll> ScrollSearch::best() const {
    std::optional<Scroll> best;
    int bestGain = minimumScrollGain - 1;
    // The region is rows 1-24 (row 25 lies outside the guide's scroll area) or the whole screen.
    for (int bottom : {screenRows - 1, screenRows}) {
        const int already = rowsInPlace(bottom, 0);
        for (int by = -maximumScroll; by <= maximumScroll; ++by) {
            if (by == 0) continue;
            const int gain = rowsInPlace(bottom, by) - already;
            if (gain > bestGain) {
                bestGain = gain;
                best = Scroll{1, bottom, by};
            }
        }
    }
    return best;
}

void applyScroll(const TerminalDialect& dialect, ShownScreen& screen, const Scroll& scroll,
                 std::string& out) {
    const BlankLook look =
        dialect.capabilities.backColourErase ? screen.pen->background : EraseLooks::defaultLook;
    dialect.sgr.apply(screen.pen, *dialect.looks.erasePen(*screen.pen, look), out);
    out += "\x1b[" + std::to_string(scroll.top) + ";" + std::to_string(scroll.bottom) + "r";
    // Setting the region homes the cursor.
    if (scroll.by > 0) {
        out += sequences::cursorAddress(scroll.bottom, 1);
        out.append(static_cast<std::size_t>(scroll.by), '\n');
    } else {
        out += sequences::cursorAddress(scroll.top, 1);
        for (int i = 0; i < -scroll.by; ++i) out += sequences::reverseLineFeed;
    }
    out += sequences::wholeScreenRegion;

    std::array<ShownCell, screenCells> moved = screen.cells;
    for (int row = scroll.top; row <= scroll.bottom; ++row) {
        const int from = row + scroll.by;
        if (from < scroll.top || from > scroll.bottom) continue;
        std::copy_n(screen.cells.begin() + static_cast<std::ptrdiff_t>(cellIndex(from, 1)),
                    screenColumns, moved.begin() + static_cast<std::ptrdiff_t>(cellIndex(row, 1)));
    }
    screen.cells = moved;
    const int height = scroll.bottom - scroll.top + 1;
    const int fresh = std::min(std::abs(scroll.by), height);
    const int firstFresh = scroll.by > 0 ? scroll.bottom - fresh + 1 : scroll.top;
    dialect.looks.markErased(screen, cellIndex(firstFresh, 1),
                             static_cast<std::size_t>(fresh) * screenColumns);
    screen.row = 1;
    screen.column = 1;
}

}  // namespace kestrova
