// FrameEncoder: keeps what the terminal shows and computes the bytes that make it show a new
// grid: only the changed cells, the cheapest cursor moves, SGR only where the attribute
// changes. Pure: it never writes; the console sends each frame in one write.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/platform/cell_grid.hpp"

namespace kestrova {

class FrameEncoder {
public:
    struct Options {
        // Glyphs as UTF-8; otherwise bytes 32-126 as themselves and every other byte as '?'.
        bool utf8 = true;
        // The exact VGA palette in 24-bit SGR; otherwise the 16 ANSI colours.
        bool trueColour = false;
        // DECSCUSR for the cursor shapes (the Linux console has none).
        bool cursorShape = true;
    };

    // The cursor shapes: the PC's underline, and the block of the line editor's insert mode.
    static constexpr std::string_view normalCursor = "\x1b[3 q";
    static constexpr std::string_view largeCursor = "\x1b[1 q";

    FrameEncoder() : FrameEncoder(Options{}) {}
    explicit FrameEncoder(Options options);

    // The bytes of one frame that take the terminal from what it shows to the grid, with the
    // cursor at the grid's cursor (column 80 for the pending wrap) in its shape, and a queued
    // bell. Empty when nothing differs. After invalidate() the frame first clears the whole
    // terminal, then writes all 2000 cells.
    std::string encode(const CellGrid& grid);
    // What the terminal shows is no longer known: the next frame repaints everything.
    void invalidate();
    // A bell goes out with the next frame (one, however many were asked for).
    void bell() { bellPending_ = true; }
    // The bytes that blank the terminal and show one line of plain text at its top-left corner
    // instead of the grid (a window too small for it). The next frame repaints everything.
    std::string notice(std::string_view text);

    // The SGR sequence the encoder sends for an attribute byte, in full form.
    std::string_view sgrFor(std::uint8_t attribute) const { return sgr_[attribute]; }
    // The bytes a cell byte is shown as.
    std::string_view glyphFor(std::uint8_t byte) const { return glyph_[byte]; }

private:
    void moveCursor(std::string& out, int row, int column);
    std::string horizontalMove(int row, int column) const;
    void setAttribute(std::string& out, std::uint8_t attribute);
    void clearTerminal(std::string& out);

    std::array<std::string, 256> sgr_;
    std::array<std::string_view, 256> glyph_;
    bool cursorShape_;

    // What the terminal shows, where its cursor stands (0: not known) and the last SGR sent.
    std::array<Cell, screenRows * screenColumns> shown_{};
    bool shownKnown_ = false;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    std::optional<std::uint8_t> attribute_;
    std::optional<bool> largeCursor_;
    bool bellPending_ = false;
};

}  // namespace kestrova
