// TextScreen: the 25x80 cell model, its cursor, current colours and line-breaking rules.
// Pure: it never writes a byte to a terminal; the Runtime presents its grid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/cell_grid.hpp"
#include "terminal/pc_colour.hpp"

namespace kestrova {

class TextScreen {
public:
    static constexpr int scrollTop = 1;
    static constexpr int scrollBottom = 24;

    // Ensures the 80x25 colour text mode; colour on when the switch is omitted or non-zero.
    // Already in that mode (the normal case) it changes nothing at all.
    void setTextMode(std::optional<int> colourSwitch = std::nullopt);
    // Blanks all 25 rows in the current attribute; cursor to 1,1.
    void clear();
    // Changes the current colours; omitted ones keep theirs. Raises 5 for a value out of range
    // or when none is given, changing nothing.
    void setColor(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                  std::optional<int> border = std::nullopt);
    // Moves the cursor; an omitted coordinate keeps its value. Raises 5 out of range.
    void locate(std::optional<int> row, std::optional<int> column = std::nullopt);
    // Prints the text by the fit rule, then a line end if endLine.
    void printText(std::string_view text, bool endLine);
    // Moves to column n by the tab rule.
    void tab(int column);
    // Ends the current line (scrolling on rows 24 and 25).
    void lineEnd();
    // Writes each byte at the cursor as one character (control bytes act), without the fit
    // rule: the prompt text, the line editor's echo and the error report are written so.
    void writeBytes(std::string_view bytes);
    void writeChar(std::uint8_t byte);

    // Where the system cursor stands, taken from the terminal at start and after a child
    // program: a cursor on row 25 counts as row 24 at start (see takeCursorAtStart).
    void setCursor(Position position);
    void takeCursorAtStart(Position position);
    // Takes the cells and the cursor a child program drew; colours and modes stay.
    void takeCells(const CellGrid& picture);

    // The line editor's insert mode shows a larger cursor.
    void setLargeCursor(bool large) { grid_.largeCursor = large; }

    // Bells sounded since the last call (byte 7, the line editor's refusals).
    int takeBells();
    void bell() { ++bells_; }

    // Reading the model.
    const CellGrid& grid() const { return grid_; }
    Cell cell(int row, int column) const { return grid_.at(row, column); }
    std::uint8_t character(int row, int column) const { return grid_.at(row, column).character; }
    std::uint8_t attr(int row, int column) const { return grid_.at(row, column).attribute; }
    std::string rowText(int row) const;  // 80 characters
    Position cursor() const { return grid_.cursor; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    int border() const { return border_; }
    std::uint8_t attribute() const { return attribute_; }
    bool colourOn() const { return colourOn_; }

    // True for the bytes that act on the screen instead of showing a glyph
    // (7, 9, 10, 11, 12, 13, 28-31).
    static bool isControl(std::uint8_t byte);

private:
    void scroll();
    void recomputeAttribute();
    // Stores a glyph at the cursor after taking a pending wrap; the cursor moves on one column.
    void putGlyph(std::uint8_t byte);
    void blankRows(int firstRow, int lastRow);
    void moveRight();
    void moveLeft();
    void moveUp();
    void moveDown();

    CellGrid grid_{};
    int foreground_ = colourNumber(PcColour::White);
    int background_ = colourNumber(PcColour::Black);
    int border_ = colourNumber(PcColour::Black);
    std::uint8_t attribute_ = packAttribute(CellLook{});
    bool colourOn_ = true;
    int bells_ = 0;
};

}  // namespace kestrova
