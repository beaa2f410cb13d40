// FrameEncoder: the renditions and glyph tables of one terminal and the update of one frame.
// Writes to no file.
#include "terminal/frame_encoder.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "terminal/cp437.hpp"

namespace kestrova {

namespace {

using Colours = TerminalCapabilities::Colours;

// PC colour numbers are not ANSI numbers: PC 1 is blue, ANSI 1 is red.
constexpr std::array<int, 8> pcToAnsi{0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
    int red, green, blue;
};
// The VGA text palette; colour 6 is brown (#AA5500), not dark yellow.
constexpr std::array<Rgb, 16> vgaPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};
// PC brown in the 256-colour palette: the ANSI yellow of xterm's defaults (#CDCD00) is not.
constexpr int brown256 = 130;
constexpr int pcBrown = 6;

// ASCII fallback: bytes 32-126 as themselves, every other byte as '?'.
constexpr std::array<char, 256> asciiGlyphs = [] {
    std::array<char, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) table[b] = (b >= 32 && b < 127) ? char(b) : '?';
    return table;
}();

int digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

// A sequence ESC [ n F whose count 1 is the default and is left out.
std::string counted(int n, char final) {
    std::string s = "\x1b[";
    if (n != 1) s += std::to_string(n);
    return s + final;
}
int countedLength(int n) { return 3 + (n == 1 ? 0 : digits(n)); }

std::string absoluteMove(int row, int column) {
    if (row == 1 && column == 1) return "\x1b[H";
    if (column == 1) return "\x1b[" + std::to_string(row) + "H";
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void keepShorter(std::string& best, std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
}

// Blank looks: a blank shows only its background, which is the foreground in reverse video.
constexpr std::uint16_t reverseLook = 0x100;
constexpr std::uint16_t blinkLook = 0x200;
constexpr std::uint16_t defaultLook = FrameEncoder::defaultColour;
constexpr std::size_t lookCount = (reverseLook | blinkLook | 0xFF) + 1;  // every look there is

// The longest gap of unchanged cells rewritten instead of moving over it; beyond this a move is
// never longer.
constexpr int longestRewrittenGap = 8;
// How many blanks after the cursor are made exact with it, in a frame that changes at least
// this many cells.
constexpr int lookAhead = 2;
constexpr int redrawCells = 40;
// Scrolls tried: by at most this many rows, where they bring at least this many rows more to
// their place than are there already.
constexpr int maximumScroll = 12;
constexpr int minimumScrollGain = 3;
// A frame shorter than this is never tried against a clear of the whole screen.
constexpr std::size_t clearWorthTrying = 32;
// Tab stops after a clear: weighed in the columns where at least this many rows start again
// after at least this many cells the clear made right; at most this many set.
constexpr int minimumTabLandings = 3;
constexpr int minimumTabGap = 3;
constexpr std::size_t mostTabStops = 4;

// ESC H sets a tab stop in the cursor's column; ESC [ 3 g clears every stop. ESC 7 and ESC 8
// save and restore the cursor.
constexpr std::string_view setTabStop = "\x1bH";
constexpr std::string_view clearTabStops = "\x1b[3g";
constexpr std::string_view saveCursor = "\x1b\x37";
constexpr std::string_view restoreCursor = "\x1b\x38";

// Horizontal tabs from the column `from` to the stop in the column, or to the nearest stop
// before it and a move right, or just past it and a few backspaces, after the prefix; empty
// where no stop is on the way or the move would not be shorter than `shorterThan` bytes.
template <std::size_t N>
std::string tabMove(const std::bitset<N>& stops, int from, int column, bool parameterMoves,
                    std::string_view prefix, std::size_t shorterThan) {
    std::size_t tabs = 0, bestTabs = 0, bestLength = shorterThan;
    int bestStop = 0;
    for (int stop = from + 1; stop < static_cast<int>(N); ++stop) {
        if (!stops[static_cast<std::size_t>(stop)]) continue;
        ++tabs;
        std::size_t length = prefix.size() + tabs;
        if (stop < column) {
            if (!parameterMoves) continue;
            length += static_cast<std::size_t>(countedLength(column - stop));
        } else if (stop - column > 3) {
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

FrameEncoder::FrameEncoder(TerminalCapabilities capabilities)
    : capabilities_(std::move(capabilities)) {
    const Colours mode = capabilities_.colours;
    for (std::size_t a = 0; a < 256; ++a) {
        const auto attribute = static_cast<std::uint8_t>(a);
        const auto foreground = static_cast<std::uint8_t>(attribute & 0x0F);
        const auto background = static_cast<std::uint8_t>((attribute >> 4) & 0x07);
        Pen pen;
        pen.blink = (attribute & 0x80) != 0;
        switch (mode) {
        case Colours::Monochrome:
            // Blocks of colour stay visible as blocks, bright text as bold.
            pen.reverse = background != 0;
            pen.bold = foreground >= 8;
            break;
        case Colours::Eight:
            pen.foreground = foreground & 0x07;
            pen.background = background;
            pen.bold = foreground >= 8;
            break;
        case Colours::Sixteen:
        case Colours::Palette256:
            pen.foreground = foreground;
            pen.background = background;
            // The Linux console turns 90-97 into bold (its bright) of 30-37.
            pen.bold = capabilities_.brightSetsBold && foreground >= 8;
            break;
        case Colours::TrueColour:
            pen.foreground = foreground;
            pen.background = background;
            break;
        }
        pen_[a] = pen;
        glyph_[a] =
            capabilities_.utf8 ? cp437Glyph(attribute) : std::string_view(&asciiGlyphs[a], 1);
    }
    for (std::size_t a = 0; a < 256; ++a) {
        std::size_t first = 0;
        while (glyph_[first] != glyph_[a]) ++first;
        canonical_[a] = static_cast<std::uint8_t>(first);
        blank_[a] = glyph_[a] == " ";
    }
}

std::string FrameEncoder::resetPrefix() const {
    // Whatever a program before us left set: autowrap off (so that writing row 25, column 80
    // never scrolls), the cursor shown, the scroll region the whole screen (the line feeds of
    // the cursor moves then never scroll; it also homes the cursor), colours reset.
    std::string s = capabilities_.autowrapOff + capabilities_.cursorVisible;
    if (capabilities_.scrollRegion) s += "\x1b[r";
    return s + "\x1b[0m";
}

std::string FrameEncoder::restoreModes() const {
    std::string s = capabilities_.autowrapOn + "\x1b[0m";
    if (!capabilities_.cursorShapeNormal.empty()) s += capabilities_.cursorShapeReset;
    return s + capabilities_.cursorVisible;
}

// The stops the terminal had when it was given, after a clear of all of them, inside a save and
// restore of the cursor (which also brings back the pen: it goes after the reset of the
// colours): those it reported, else every `initialTabs` columns across the window.
std::string FrameEncoder::tabRestore() const {
    const int spacing = capabilities_.initialTabs;
    if (spacing <= 0) return {};
    std::string s(saveCursor);
    (s += clearTabStops) += '\r';
    if (tabStopsFound_) {
        int at = 1, last = 0;
        for (const int column : *tabStopsFound_) {
            if (column > windowColumns_) break;
            if (column <= last) continue;
            if (column > at) s += counted(column - at, 'C');
            s += setTabStop;
            at = last = column;
        }
    } else {
        const std::string step = counted(spacing, 'C') + std::string(setTabStop);
        for (int column = 1 + spacing; column <= windowColumns_; column += spacing) s += step;
    }
    return s += restoreCursor;
}

std::string FrameEncoder::restore() const { return restoreModes() + tabRestore(); }

std::string FrameEncoder::giveBack() const {
    const std::string tabs = state_.tabsChanged ? tabRestore() : std::string();
    if (!known_) return restoreModes() + tabs;
    // Every full repaint started with the whole reset prefix (the cursor shown included) and
    // no frame hides the cursor, so only autowrap, the colours and the shape are left to undo.
    std::string s = capabilities_.autowrapOn;
    if (!state_.pen || *state_.pen != Pen{}) s += "\x1b[0m";
    if (!capabilities_.cursorShapeNormal.empty()) s += capabilities_.cursorShapeReset;
    return s + tabs;
}

std::string FrameEncoder::sgrFor(std::uint8_t attribute) const {
    return sgrChange(std::nullopt, pen_[attribute]);
}

void FrameEncoder::invalidate() {
    known_ = false;
    largeCursor_.reset();
}

std::string FrameEncoder::notice(std::string_view text) {
    invalidate();
    std::string out = resetPrefix() + "\x1b[2J\x1b[H";
    for (char c : text) out += asciiGlyphs[static_cast<std::uint8_t>(c)];
    return out;
}

// ------------------------------------------------------------------------------------------
// Colours

std::string FrameEncoder::sgrChange(const std::optional<Pen>& from, const Pen& to) const {
    if (from && *from == to) return {};
    const Colours mode = capabilities_.colours;
    auto foreground = [&](std::uint8_t c) -> std::string {
        if (c == defaultColour) return "39";
        if (mode == Colours::TrueColour) {
            const Rgb& v = vgaPalette[c];
            return "38;2;" + std::to_string(v.red) + ";" + std::to_string(v.green) + ";" +
                   std::to_string(v.blue);
        }
        if (mode == Colours::Palette256 && c == pcBrown) return "38;5;" + std::to_string(brown256);
        return std::to_string(c < 8 ? 30 + pcToAnsi[c] : 90 + pcToAnsi[c - 8]);
    };
    auto background = [&](std::uint8_t c) -> std::string {
        if (c == defaultColour) return "49";
        if (mode == Colours::TrueColour) {
            const Rgb& v = vgaPalette[c];
            return "48;2;" + std::to_string(v.red) + ";" + std::to_string(v.green) + ";" +
                   std::to_string(v.blue);
        }
        if (mode == Colours::Palette256 && c == pcBrown) return "48;5;" + std::to_string(brown256);
        return std::to_string(40 + pcToAnsi[c]);
    };
    const bool brightBold =
        capabilities_.brightSetsBold && (mode == Colours::Sixteen || mode == Colours::Palette256);
    auto setsBold = [&](std::uint8_t c) { return brightBold && c != defaultColour && c >= 8; };

    // The reset form: 0 and only the parts that are not the default.
    std::string reset = "0";
    if (to.foreground != defaultColour) (reset += ';') += foreground(to.foreground);
    if (to.background != defaultColour) (reset += ';') += background(to.background);
    if (to.bold && !setsBold(to.foreground)) reset += ";1";
    if (to.blink) reset += ";5";
    if (to.reverse) reset += ";7";
    std::string resetForm = "\x1b[";
    if (reset != "0") resetForm += reset;
    resetForm += 'm';
    if (!from) return resetForm;

    // The change alone.
    std::string change;
    auto add = [&](const std::string& p) {
        if (!change.empty()) change += ';';
        change += p;
    };
    bool bold = from->bold;
    if (from->foreground != to.foreground) {
        add(foreground(to.foreground));
        bold = bold || setsBold(to.foreground);
    }
    if (from->background != to.background) add(background(to.background));
    const bool offCodes = capabilities_.attributeOffCodes;
    if (bold != to.bold) {
        if (!to.bold && !offCodes) return resetForm;
        add(to.bold ? "1" : "22");
    }
    if (from->blink != to.blink) {
        if (!to.blink && !offCodes) return resetForm;
        add(to.blink ? "5" : "25");
    }
    if (from->reverse != to.reverse) {
        if (!to.reverse && !offCodes) return resetForm;
        add(to.reverse ? "7" : "27");
    }
    std::string changeForm = "\x1b[";
    (changeForm += change) += 'm';
    return changeForm.size() <= resetForm.size() ? changeForm : resetForm;
}

void FrameEncoder::setPen(State& state, const Pen& pen, std::string& out) const {
    out += sgrChange(state.pen, pen);
    state.pen = pen;
}

std::uint16_t FrameEncoder::blankLook(const Pen& pen) const {
    std::uint16_t look = pen.reverse ? reverseLook | pen.foreground : pen.background;
    // The Linux console shows a blinking blank (its bright background), and erases in it.
    if (capabilities_.eraseTakesBlink && pen.blink) look |= blinkLook;
    return look;
}

// Whether the cell as shown looks like the target. A blank shows only its background; but the
// cell under the cursor must be exact, foreground included: xterm and VTE draw the cursor in
// the foreground colour of the cell beneath it, so a blank repainted only for its background
// can leave a black cursor on a black screen.
bool FrameEncoder::looksRight(const Shown& shown, const Target& target, bool exact) const {
    if (shown.glyph == target.glyph && shown.pen == target.pen) return true;
    if (exact) return false;
    return isBlank(shown.glyph) && isBlank(target.glyph) &&
           blankLook(shown.pen) == blankLook(target.pen);
}

// The pen an erase needs to leave blanks of the look, or nothing when this terminal cannot.
// Erases fill in the current background only on terminals with back-colour erase; elsewhere
// they are used only in the default colours. They never go out in reverse video, and on the
// Linux console (whose erases take the blink) only with blink off.
std::optional<FrameEncoder::Pen> FrameEncoder::erasePen(const Pen& current,
                                                        std::uint16_t look) const {
    if (look & reverseLook) return std::nullopt;
    if (look & blinkLook) return std::nullopt;
    const auto background = static_cast<std::uint8_t>(look & 0xFF);
    Pen pen = current;
    pen.reverse = false;
    if (capabilities_.eraseTakesBlink) pen.blink = false;
    if (capabilities_.backColourErase) {
        pen.background = background;
    } else {
        if (background != defaultColour) return std::nullopt;
        pen.foreground = defaultColour;
        pen.background = defaultColour;
    }
    return pen;
}

void FrameEncoder::markErased(State& state, std::size_t first, std::size_t count) const {
    // What an erased cell's foreground becomes differs between terminals: not known.
    Pen erased;
    erased.foreground = unknownColour;
    erased.background = capabilities_.backColourErase ? state.pen->background : defaultColour;
    for (std::size_t i = first; i < first + count; ++i) state.cells[i] = Shown{' ', erased};
}

void FrameEncoder::clearInto(State& state, std::uint16_t look, std::string& out) const {
    std::optional<Pen> pen = erasePen(*state.pen, look);
    if (!pen) pen = erasePen(*state.pen, defaultLook);
    setPen(state, *pen, out);
    out += "\x1b[2J";
    markErased(state, 0, state.cells.size());
}

// ------------------------------------------------------------------------------------------
// Cursor moves

// The shortest way from the cursor's column to the column, on the row the vertical part of the
// move reaches: a carriage return (and a move right), a column address, a relative move,
// backspaces, or rewriting the few cells in between when the pen in use shows them right.
std::string FrameEncoder::horizontalMove(const State& state, int fromColumn, int row, int column,
                                         bool& rewrites) const {
    const TerminalCapabilities& c = capabilities_;
    rewrites = false;
    std::string best = absoluteMove(row, column);
    if (column == 1) {
        best.assign(1, '\r');
    } else if (c.parameterMoves) {
        std::string move = "\r";
        keepShorter(best, move += counted(column - 1, 'C'));
    }
    if (c.columnAddress) keepShorter(best, counted(column, 'G'));
    if (state.tabsKnown && column > 1) {
        std::string tabs = tabMove(state.tabs, 1, column, c.parameterMoves, "\r", best.size());
        if (!tabs.empty()) best = std::move(tabs);
    }
    if (fromColumn == 0) return best;
    const int distance = column - fromColumn;
    if (distance == 0) return {};
    if (distance < 0) {
        if (c.parameterMoves) keepShorter(best, counted(-distance, 'D'));
        if (-distance <= 3)
            keepShorter(best, std::string(static_cast<std::size_t>(-distance), '\b'));
        return best;
    }
    if (c.parameterMoves) keepShorter(best, counted(distance, 'C'));
    if (distance <= longestRewrittenGap && state.pen) {
        std::string rewrite;
        bool shownRight = true;
        for (int k = fromColumn; k < column && shownRight; ++k) {
            const std::size_t index = (row - 1) * screenColumns + (k - 1);
            const Target& target = targets_[index];
            shownRight = looksRight(Shown{target.glyph, *state.pen}, target, mustBeExact(index));
            rewrite += glyph_[target.glyph];
        }
        if (shownRight && rewrite.size() < best.size()) {
            best = std::move(rewrite);
            rewrites = true;
        }
    }
    // Tabs only where strictly shorter: the cells rewritten are as good and need no stop.
    if (state.tabsKnown) {
        std::string tabs =
            tabMove(state.tabs, fromColumn, column, c.parameterMoves, "", best.size());
        if (!tabs.empty()) {
            best = std::move(tabs);
            rewrites = false;
        }
    }
    return best;
}

// A tab stop still to be set in the column the cursor has reached is set there.
void FrameEncoder::setPendingStop(State& state, int column, std::string& out) const {
    const auto at = static_cast<std::size_t>(column);
    if (!state.pendingTabs[at]) return;
    out += setTabStop;
    state.tabs.set(at);
    state.pendingTabs.reset(at);
    state.tabsChanged = true;
}

void FrameEncoder::moveCursor(State& state, int row, int column, std::string& out) const {
    if (state.row == row && state.column == column) {
        setPendingStop(state, column, out);
        return;
    }
    std::string best = absoluteMove(row, column);
    bool rewrites = false;
    if (state.row != 0) {
        const TerminalCapabilities& c = capabilities_;
        const int rows = row - state.row;
        std::string vertical;
        if (rows > 0) {
            // Line feed keeps the column (no output processing) and never scrolls (the scroll
            // region is the whole screen and the cursor is above row 25).
            vertical = std::string(static_cast<std::size_t>(rows), '\n');
            if (c.parameterMoves) keepShorter(vertical, counted(rows, 'B'));
        } else if (rows < 0) {
            // Reverse line feed never scrolls either: the cursor is below row 1.
            for (int i = 0; i < -rows; ++i) vertical += "\x1bM";
            if (c.parameterMoves) keepShorter(vertical, counted(-rows, 'A'));
        }
        if (rows != 0 && c.rowAddress) keepShorter(vertical, counted(row, 'd'));
        bool horizontalRewrites = false;
        std::string move =
            vertical + horizontalMove(state, state.column, row, column, horizontalRewrites);
        if (move.size() < best.size()) {
            best = std::move(move);
            rewrites = horizontalRewrites;
        }
    }
    if (rewrites) {
        // The cells in between are now shown in the pen in use.
        for (int k = state.column; k < column; ++k) {
            const std::size_t index = (row - 1) * screenColumns + (k - 1);
            state.cells[index] = Shown{targets_[index].glyph, *state.pen};
        }
    }
    out += best;
    state.row = row;
    state.column = column;
    setPendingStop(state, column, out);
}

// ------------------------------------------------------------------------------------------
// Cells

void FrameEncoder::writeCell(State& state, int row, int column, const Pen& pen,
                             std::string& out) const {
    const std::size_t index = (row - 1) * screenColumns + (column - 1);
    setPen(state, pen, out);
    out += glyph_[targets_[index].glyph];
    state.cells[index] = Shown{targets_[index].glyph, pen};
    // With autowrap off a terminal keeps the cursor in the last column, but not all of them
    // agree on what a relative move does from there: the column is not known.
    state.column = column < screenColumns ? column + 1 : 0;
}

// Writes what the dirty cell at (row, column) needs, and perhaps more of the row: an erase to
// the row's end, an erase of a run, or the glyph and a repeat of it. Returns the next column to
// look at.
int FrameEncoder::writeFrom(State& state, int row, int column, std::string& out) const {
    const std::size_t rowStart = (row - 1) * screenColumns;
    const std::size_t index = rowStart + (column - 1);
    const Target& target = targets_[index];
    const bool exact = mustBeExact(index);
    auto dirty = [&](int k) {
        const std::size_t i = rowStart + (k - 1);
        return !looksRight(state.cells[i], targets_[i], mustBeExact(i));
    };
    auto blankOf = [&](int k, std::uint16_t look) {
        const Target& t = targets_[rowStart + (k - 1)];
        return isBlank(t.glyph) && blankLook(t.pen) == look;
    };

    if (isBlank(target.glyph) && !exact) {
        const std::uint16_t look = blankLook(target.pen);
        if (const std::optional<Pen> erase = erasePen(*state.pen, look)) {
            // The run of blanks of this look from here, and its last dirty cell.
            int end = column, lastDirty = column;
            while (end + 1 <= screenColumns && blankOf(end + 1, look)) {
                ++end;
                if (dirty(end)) lastDirty = end;
            }
            const int n = lastDirty - column + 1;
            if (end == screenColumns && n > 3) {
                setPen(state, *erase, out);
                out += "\x1b[K";
                markErased(state, index, static_cast<std::size_t>(screenColumns - column + 1));
                return column;
            }
            if (capabilities_.eraseCharacters && n > 3) {
                // Erasing leaves the cursor where it is; spaces (or a repeat) move it on.
                int next = 0;
                for (int k = lastDirty + 1; k <= screenColumns && next == 0; ++k) {
                    if (dirty(k)) next = k;
                }
                auto moveLength = [&](int from, int to) {
                    if (from == to) return 0;
                    int best = 1 + (to > 1 ? countedLength(to - 1) : 0);
                    if (capabilities_.columnAddress) best = std::min(best, countedLength(to));
                    if (capabilities_.parameterMoves)
                        best = std::min(best, countedLength(to - from));
                    return best;
                };
                int eraseCost = countedLength(n);
                int spaceCost = n;
                if (capabilities_.repeatGlyph && n > 1)
                    spaceCost = std::min(spaceCost, 1 + countedLength(n - 1));
                if (next != 0) {
                    eraseCost += moveLength(column, next);
                    spaceCost += moveLength(column + n, next);
                }
                if (eraseCost < spaceCost) {
                    setPen(state, *erase, out);
                    out += counted(n, 'X');
                    markErased(state, index, static_cast<std::size_t>(n));
                    // A cell that must be exact (the cursor's) is left erased, in a foreground
                    // not known: it is looked at again and written.
                    for (int k = column; k < column + n; ++k) {
                        if (mustBeExact(rowStart + static_cast<std::size_t>(k - 1))) return k;
                    }
                    return column + n;
                }
            }
        }
    }

    // The pen: the target's own, or for a blank away from the cursor any pen of its look,
    // whichever costs less to set.
    Pen pen = target.pen;
    if (isBlank(target.glyph) && !exact && blankLook(*state.pen) == blankLook(target.pen)) {
        pen = *state.pen;
    } else if (isBlank(target.glyph) && !exact) {
        Pen near = *state.pen;
        near.reverse = target.pen.reverse;
        if (near.reverse) {
            near.foreground = target.pen.foreground;
            near.bold = target.pen.bold;
        } else {
            near.background = target.pen.background;
        }
        if (capabilities_.eraseTakesBlink) near.blink = target.pen.blink;
        if (blankLook(near) == blankLook(target.pen) &&
            sgrChange(state.pen, near).size() < sgrChange(state.pen, target.pen).size()) {
            pen = near;
        }
    }
    writeCell(state, row, column, pen, out);

    if (capabilities_.repeatGlyph) {
        // A repeat of the glyph runs on over the following cells it shows right, changed or
        // not, up to the last changed one.
        const Shown written{target.glyph, pen};
        int last = column;
        for (int k = column + 1; k <= screenColumns; ++k) {
            const std::size_t i = rowStart + (k - 1);
            if (targets_[i].glyph != target.glyph) break;
            if (!looksRight(written, targets_[i], mustBeExact(i))) break;
            if (dirty(k)) last = k;
        }
        const int m = last - column;
        if (m > 0 && m * static_cast<int>(glyph_[target.glyph].size()) > countedLength(m)) {
            out += counted(m, 'b');
            for (int k = column + 1; k <= last; ++k) state.cells[rowStart + (k - 1)] = written;
            state.column = last < screenColumns ? last + 1 : 0;
            return last + 1;
        }
    }
    return column + 1;
}

void FrameEncoder::encodeInto(State& state, const CellGrid& grid, std::string& out) const {
    const int cursorRow = std::clamp(grid.cursor.row, 1, screenRows);
    const int cursorColumn = std::clamp(grid.cursor.column, 1, screenColumns);
    const std::size_t cursorCell = (cursorRow - 1) * screenColumns + (cursorColumn - 1);
    // The cell under the cursor must be exact. Typing moves the cursor right, onto cells that
    // must then be exact too: a frame that draws a new screen also makes the few blanks just
    // after the cursor exact, so that the echo of a typed character in other colours need not
    // switch colours back to fix the cell it moves onto.
    exactFirst_ = exactLast_ = cursorCell;
    int changed = 0;
    for (std::size_t i = 0; i < state.cells.size() && changed < redrawCells; ++i) {
        if (!looksRight(state.cells[i], targets_[i], false)) ++changed;
    }
    if (changed >= redrawCells) {
        for (int k = cursorColumn + 1;
             k <= std::min(cursorColumn + lookAhead, screenColumns - 1) &&
             isBlank(targets_[cursorCell + static_cast<std::size_t>(k - cursorColumn)].glyph);
             ++k) {
            exactLast_ = cursorCell + static_cast<std::size_t>(k - cursorColumn);
        }
    }
    for (int row = 1; row <= screenRows; ++row) {
        int column = 1;
        while (column <= screenColumns) {
            const std::size_t index = (row - 1) * screenColumns + (column - 1);
            if (looksRight(state.cells[index], targets_[index], mustBeExact(index))) {
                ++column;
                continue;
            }
            moveCursor(state, row, column, out);
            column = writeFrom(state, row, column, out);
        }
    }
    moveCursor(state, cursorRow, cursorColumn, out);
}

// The scroll that brings most rows to where the grid has them: rows top to bottom move up by
// `by` rows (down for a negative `by`), and at least a few rows more than before end up right.
std::optional<FrameEncoder::Scroll> FrameEncoder::findScroll() const {
    // A row's looks in one number: rows that look alike have the same one, so that only rows
    // of the same number need comparing cell by cell.
    auto lookOf = [&](std::uint8_t glyph, const Pen& pen) -> std::uint64_t {
        if (isBlank(glyph)) return 0x10000u | blankLook(pen);
        return std::uint64_t{glyph} << 40 | std::uint64_t{pen.foreground} << 32 |
               std::uint64_t{pen.background} << 24 | std::uint64_t{pen.bold} << 18 |
               std::uint64_t{pen.blink} << 17 | std::uint64_t{pen.reverse} << 20;
    };
    std::array<std::uint64_t, screenRows + 1> shownRows{}, targetRows{};
    for (int row = 1; row <= screenRows; ++row) {
        std::uint64_t shown = 14695981039346656037u, target = shown;
        for (std::size_t c = 0; c < screenColumns; ++c) {
            const std::size_t i = (row - 1) * screenColumns + c;
            shown = (shown ^ lookOf(state_.cells[i].glyph, state_.cells[i].pen)) * 1099511628211u;
            target = (target ^ lookOf(targets_[i].glyph, targets_[i].pen)) * 1099511628211u;
        }
        shownRows[static_cast<std::size_t>(row)] = shown;
        targetRows[static_cast<std::size_t>(row)] = target;
    }
    auto rowMatches = [&](int shownRow, int targetRow) {
        if (shownRows[static_cast<std::size_t>(shownRow)] !=
            targetRows[static_cast<std::size_t>(targetRow)]) {
            return false;
        }
        const std::size_t from = (shownRow - 1) * screenColumns;
        const std::size_t to = (targetRow - 1) * screenColumns;
        for (std::size_t c = 0; c < screenColumns; ++c) {
            if (!looksRight(state_.cells[from + c], targets_[to + c], false)) return false;
        }
        return true;
    };
    // Rows that are blank in the grid and were blank anyway say nothing about a scroll.
    std::array<bool, screenRows + 1> blankRows{};
    for (int row = 1; row <= screenRows; ++row) {
        const std::size_t to = (row - 1) * screenColumns;
        bool blank = true;
        for (std::size_t c = 0; c < screenColumns && blank; ++c) {
            blank = isBlank(targets_[to + c].glyph);
        }
        blankRows[static_cast<std::size_t>(row)] = blank;
    }
    auto rowBlank = [&](int targetRow) { return blankRows[static_cast<std::size_t>(targetRow)]; };
    std::optional<Scroll> best;
    int bestGain = minimumScrollGain - 1;
    for (int bottom : {screenRows - 1, screenRows}) {
        int already = 0;
        for (int row = 1; row <= bottom; ++row) {
            if (!rowBlank(row) && rowMatches(row, row)) ++already;
        }
        for (int by = -maximumScroll; by <= maximumScroll; ++by) {
            if (by == 0) continue;
            int matches = 0;
            for (int row = 1; row <= bottom; ++row) {
                const int from = row + by;
                if (from >= 1 && from <= bottom && !rowBlank(row) && rowMatches(from, row)) {
                    ++matches;
                }
            }
            if (matches - already > bestGain) {
                bestGain = matches - already;
                best = Scroll{1, bottom, by};
            }
        }
    }
    return best;
}

// The scroll region of the rows, the lines that scroll them (line feeds at its bottom, reverse
// line feeds at its top), and the whole screen as region again; the rows brought in are erased
// in the current background.
void FrameEncoder::scrollInto(State& state, const Scroll& scroll, std::string& out) const {
    const std::uint16_t look = capabilities_.backColourErase ? state.pen->background : defaultLook;
    setPen(state, *erasePen(*state.pen, look), out);
    out += "\x1b[" + std::to_string(scroll.top) + ";" + std::to_string(scroll.bottom) + "r";
    // Setting the region homes the cursor.
    if (scroll.by > 0) {
        out += absoluteMove(scroll.bottom, 1);
        out.append(static_cast<std::size_t>(scroll.by), '\n');
    } else {
        out += absoluteMove(scroll.top, 1);
        for (int i = 0; i < -scroll.by; ++i) out += "\x1bM";
    }
    out += "\x1b[r";
    const int height = scroll.bottom - scroll.top + 1;
    const int by = scroll.by;
    std::array<Shown, screenRows* screenColumns> moved = state.cells;
    for (int row = scroll.top; row <= scroll.bottom; ++row) {
        const int from = row + by;
        const std::size_t to = (row - 1) * screenColumns;
        if (from >= scroll.top && from <= scroll.bottom) {
            std::copy_n(state.cells.begin() + (from - 1) * screenColumns, screenColumns,
                        moved.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    state.cells = moved;
    const int fresh = std::min(std::abs(by), height);
    const int firstFresh = by > 0 ? scroll.bottom - fresh + 1 : scroll.top;
    markErased(state, (firstFresh - 1) * screenColumns,
               static_cast<std::size_t>(fresh) * screenColumns);
    state.row = 1;
    state.column = 1;
}

// After a clear, the rest of the frame, with tab stops of its own where they save bytes. The
// rows of the new screen start again, after cells the clear made right, in some columns more
// than others; a stop in such a column turns the moves there into a tab or two. The stops are
// chosen by what they save on those moves (a move that passes a stop on its way to another
// needs a tab more), against the clear of the terminal's stops and two bytes to set each;
// where the stops the terminal has are known, adding to them is weighed too. A new stop is set
// when the cursor first reaches its column, and the stops serve the frames after it too.
void FrameEncoder::encodeAfterClear(State& cleared, const CellGrid& grid, std::string& out) const {
    if (capabilities_.initialTabs > 0) planTabs(cleared, out);
    encodeInto(cleared, grid, out);
}

void FrameEncoder::planTabs(State& cleared, std::string& out) const {
    // Where the rows start again: the column, and the column the cursor comes from (1 after a
    // carriage return at the row's start).
    struct Landing {
        int from, column;
    };
    std::vector<Landing> found;
    std::array<int, screenColumns + 1> count{};
    for (int row = 1; row <= screenRows; ++row) {
        int clean = minimumTabGap, end = 1;  // the row's start counts as a stretch
        for (int column = 1; column <= screenColumns; ++column) {
            const std::size_t i = (row - 1) * screenColumns + (column - 1);
            if (looksRight(cleared.cells[i], targets_[i], false)) {
                ++clean;
                continue;
            }
            if (clean >= minimumTabGap && column > 1) {
                found.push_back({end, column});
                ++count[static_cast<std::size_t>(column)];
            }
            clean = 0;
            end = column + 1;
        }
    }
    std::vector<int> columns;
    for (int column = 2; column <= screenColumns; ++column) {
        if (count[static_cast<std::size_t>(column)] >= minimumTabLandings)
            columns.push_back(column);
    }
    if (columns.empty()) return;

    // What the stops would save on the moves to the columns they are in, less what setting
    // them costs.
    auto saving = [&](const TabStops& stops, const TabStops& added, std::size_t clearing) {
        long total = -static_cast<long>(clearing + setTabStop.size() * added.count());
        for (const Landing& landing : found) {
            const auto at = static_cast<std::size_t>(landing.column);
            if (!stops[at]) continue;
            long plain = countedLength(landing.column);
            long tabs = landing.from == 1 ? 1 : 0;  // a carriage return first
            if (landing.from == 1) {
                plain = std::min(plain, 1L + countedLength(landing.column - 1));
            } else {
                plain = std::min(plain, long{countedLength(landing.column - landing.from)});
            }
            for (int stop = landing.from + 1; stop <= landing.column; ++stop) {
                if (stops[static_cast<std::size_t>(stop)]) ++tabs;
            }
            total += std::max(0L, plain - tabs);
        }
        return total;
    };
    // Stops added to those of `start` one at a time while each adds to the saving.
    auto choose = [&](const TabStops& start, std::size_t clearing) {
        TabStops added;
        long most = saving(start, added, clearing);
        while (added.count() < mostTabStops) {
            int pick = 0;
            for (int column : columns) {
                const auto at = static_cast<std::size_t>(column);
                if (start[at] || added[at]) continue;
                TabStops more = added;
                more.set(at);
                const long gain = saving(start | more, more, clearing);
                if (gain > most) {
                    most = gain;
                    pick = column;
                }
            }
            if (pick == 0) break;
            added.set(static_cast<std::size_t>(pick));
        }
        return std::pair{added, most};
    };
    // The stops the terminal has, with more or as they are; or all cleared for new ones.
    auto [renewed, renewedGain] = choose({}, clearTabStops.size());
    if (cleared.tabsKnown) {
        auto [added, addedGain] = choose(cleared.tabs, 0);
        if (addedGain >= renewedGain) {
            cleared.pendingTabs = added;
            return;
        }
    }
    if (renewedGain <= 0) return;
    out += clearTabStops;
    cleared.tabsKnown = true;
    cleared.tabsChanged = true;
    cleared.tabs.reset();
    cleared.pendingTabs = renewed;
}

std::string FrameEncoder::encode(const CellGrid& grid) {
    std::array<int, lookCount> blanks{};
    for (std::size_t i = 0; i < grid.cells.size(); ++i) {
        const Cell& cell = grid.cells[i];
        targets_[i] = Target{canonical_[cell.character], pen_[cell.attribute]};
        if (isBlank(targets_[i].glyph)) ++blanks[blankLook(targets_[i].pen)];
    }
    // The look a clear of the whole screen is made in: that of most blanks.
    std::uint16_t clearLook = defaultLook;
    int most = 0;
    for (std::size_t look = 0; look < lookCount; ++look) {
        const auto candidate = static_cast<std::uint16_t>(look);
        if (blanks[look] > most && erasePen(Pen{}, candidate)) {
            clearLook = candidate;
            most = blanks[look];
        }
    }

    std::string out;
    if (!known_) {
        State fresh;
        fresh.tabsChanged = state_.tabsChanged;
        out = resetPrefix();
        fresh.pen = Pen{};
        if (capabilities_.scrollRegion) fresh.row = fresh.column = 1;
        clearInto(fresh, clearLook, out);
        encodeAfterClear(fresh, grid, out);
        state_ = fresh;
        known_ = true;
    } else {
        State plain = state_;
        encodeInto(plain, grid, out);
        if (out.size() >= clearWorthTrying) {
            // A frame that is mostly a clear: clear, then write what the clear did not make.
            State cleared = state_;
            std::string clearing;
            clearInto(cleared, clearLook, clearing);
            encodeAfterClear(cleared, grid, clearing);
            if (clearing.size() < out.size()) {
                out = std::move(clearing);
                plain = cleared;
            }
        }
        if (capabilities_.scrollRegion && out.size() >= clearWorthTrying) {
            // Rows that moved up or down together: scrolled by the terminal, if that is shorter.
            if (const std::optional<Scroll> scroll = findScroll()) {
                State scrolled = state_;
                std::string scrolling;
                scrollInto(scrolled, *scroll, scrolling);
                encodeInto(scrolled, grid, scrolling);
                if (scrolling.size() < out.size()) {
                    out = std::move(scrolling);
                    plain = scrolled;
                }
            }
        }
        state_ = plain;
    }

    if (!capabilities_.cursorShapeNormal.empty() && largeCursor_ != grid.largeCursor) {
        out += grid.largeCursor ? capabilities_.cursorShapeLarge : capabilities_.cursorShapeNormal;
    }
    largeCursor_ = grid.largeCursor;
    if (bellPending_) {
        out += '\a';
        bellPending_ = false;
    }
    return out;
}

}  // namespace kestrova
