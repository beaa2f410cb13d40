// FrameEncoder: the colour and glyph tables and the update of one frame. Writes to no file.
#include "runtime/platform/frame_encoder.hpp"

#include <algorithm>

#include "runtime/platform/cp437.hpp"

namespace kestrova {

namespace {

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

// Whatever a program before us left set: autowrap off (so that writing row 25, column 80 never
// scrolls), the cursor shown, the scroll region the whole screen (the line feeds of the cursor
// moves then never scroll), colours reset; then the whole terminal blank, cursor home.
constexpr std::string_view clearSequence = "\x1b[?7l\x1b[?25h\x1b[r\x1b[0m\x1b[2J\x1b[H";

// ASCII fallback: bytes 32-126 as themselves, every other byte as '?'.
constexpr std::array<char, 256> asciiGlyphs = [] {
    std::array<char, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) table[b] = (b >= 32 && b < 127) ? char(b) : '?';
    return table;
}();

std::string sgrSixteen(std::uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const int fgCode = foreground < 8 ? 30 + pcToAnsi[foreground] : 90 + pcToAnsi[foreground - 8];
    std::string s =
        "\x1b[0;" + std::to_string(fgCode) + ";" + std::to_string(40 + pcToAnsi[background]);
    if (attribute & 0x80) s += ";5";
    return s + "m";
}

std::string rgb(const Rgb& c) {
    return std::to_string(c.red) + ";" + std::to_string(c.green) + ";" + std::to_string(c.blue);
}

std::string sgrTrueColour(std::uint8_t attribute) {
    std::string s = "\x1b[0;38;2;" + rgb(vgaPalette[attribute & 0x0F]) + ";48;2;" +
                    rgb(vgaPalette[(attribute >> 4) & 0x07]);
    if (attribute & 0x80) s += ";5";
    return s + "m";
}

// A cursor move by n in one direction; the count 1 is the default and is left out.
std::string relativeMove(int n, char direction) {
    std::string s = "\x1b[";
    if (n != 1) s += std::to_string(n);
    return s + direction;
}

std::string absoluteMove(int row, int column) {
    if (row == 1 && column == 1) return "\x1b[H";
    if (column == 1) return "\x1b[" + std::to_string(row) + "H";
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

const std::string& shorter(const std::string& a, const std::string& b) {
    return b.size() < a.size() ? b : a;
}

// Longest gap of unchanged cells rewritten instead of moving over it; beyond this a move is
// never longer.
constexpr int longestRewrittenGap = 4;

}  // namespace

FrameEncoder::FrameEncoder(Options options) : cursorShape_(options.cursorShape) {
    for (std::size_t a = 0; a < 256; ++a) {
        const auto attribute = static_cast<std::uint8_t>(a);
        sgr_[a] = options.trueColour ? sgrTrueColour(attribute) : sgrSixteen(attribute);
        glyph_[a] = options.utf8 ? cp437Glyph(attribute) : std::string_view(&asciiGlyphs[a], 1);
    }
}

void FrameEncoder::invalidate() {
    shownKnown_ = false;
    cursorRow_ = 0;
    cursorColumn_ = 0;
    attribute_.reset();
    largeCursor_.reset();
}

void FrameEncoder::clearTerminal(std::string& out) {
    out += clearSequence;
    cursorRow_ = 1;
    cursorColumn_ = 1;
    attribute_.reset();
}

std::string FrameEncoder::notice(std::string_view text) {
    invalidate();
    std::string out;
    clearTerminal(out);
    for (char c : text) out += asciiGlyphs[static_cast<std::uint8_t>(c)];
    invalidate();
    return out;
}

std::string FrameEncoder::encode(const CellGrid& grid) {
    std::string out;
    const bool full = !shownKnown_;
    if (full) {
        out.reserve(6 * screenRows * screenColumns);
        clearTerminal(out);
    }
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            const std::size_t index = (row - 1) * screenColumns + (column - 1);
            const Cell& cell = grid.cells[index];
            if (!full && cell == shown_[index]) continue;
            moveCursor(out, row, column);
            if (attribute_ != cell.attribute) {
                out += sgr_[cell.attribute];
                attribute_ = cell.attribute;
            }
            out += glyph_[cell.character];
            shown_[index] = cell;
            // With autowrap off a terminal keeps the cursor in the last column, but not all
            // of them agree on what a relative move does from there: the column is not known.
            cursorColumn_ = column < screenColumns ? column + 1 : 0;
        }
    }
    shownKnown_ = true;

    moveCursor(out, std::clamp(grid.cursor.row, 1, screenRows),
               std::clamp(grid.cursor.column, 1, screenColumns));
    if (cursorShape_ && largeCursor_ != grid.largeCursor) {
        out += grid.largeCursor ? largeCursor : normalCursor;
        largeCursor_ = grid.largeCursor;
    }
    if (bellPending_) {
        out += '\a';
        bellPending_ = false;
    }
    return out;
}

// The shortest way from the cursor's column to the column, on the row the vertical part of the
// move reaches: a carriage return (and a move right), a relative move, or rewriting the few
// cells in between when they are in the colours last sent.
std::string FrameEncoder::horizontalMove(int row, int column) const {
    std::string best = "\r";
    if (column > 1) best += relativeMove(column - 1, 'C');
    if (cursorColumn_ == 0) return best;
    const int distance = column - cursorColumn_;
    if (distance == 0) return {};
    best = shorter(best, distance > 0 ? relativeMove(distance, 'C') : relativeMove(-distance, 'D'));
    if (distance > 0 && distance <= longestRewrittenGap && attribute_) {
        std::string rewrite;
        for (int c = cursorColumn_; c < column; ++c) {
            const Cell& cell = shown_[(row - 1) * screenColumns + (c - 1)];
            if (cell.attribute != *attribute_) return best;
            rewrite += glyph_[cell.character];
        }
        best = shorter(best, rewrite);
    }
    return best;
}

void FrameEncoder::moveCursor(std::string& out, int row, int column) {
    if (cursorRow_ == row && cursorColumn_ == column) return;
    std::string best = absoluteMove(row, column);
    if (cursorRow_ != 0) {
        // Line feed keeps the column (OPOST is off) and never scrolls (the scroll region is the
        // whole screen and the cursor is above row 25).
        const int rows = row - cursorRow_;
        std::string move;
        if (rows > 0) move = shorter(std::string(rows, '\n'), relativeMove(rows, 'B'));
        if (rows < 0) move = relativeMove(-rows, 'A');
        move += horizontalMove(row, column);
        best = shorter(best, move);
    }
    out += best;
    cursorRow_ = row;
    cursorColumn_ = column;
}

}  // namespace kestrova
