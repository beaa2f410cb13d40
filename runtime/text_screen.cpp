// TextScreen: the cells, cursor and colours of the one screen, and every rule that moves them.
// Never writes to a terminal and never reads a key; a range error is raised, never reported.
#include "runtime/text_screen.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "runtime/run_time_error.hpp"

namespace kestrova {

namespace {

enum class ControlAction : std::uint8_t {
    None,
    Bell,
    Tab,
    LineEnd,
    Home,
    BlankScrollArea,
    Right,
    Left,
    Up,
    Down
};

// A byte that acts on the screen when printed, and what it does.
struct PrintedControl {
    std::uint8_t byte;
    ControlAction action;
};

// The bytes that act on the screen when printed; every other byte, 8, 27 and 127 included, is a
// glyph.
constexpr PrintedControl printedControls[] = {
    {7, ControlAction::Bell},
    {9, ControlAction::Tab},
    {10, ControlAction::LineEnd},
    {11, ControlAction::Home},
    {12, ControlAction::BlankScrollArea},
    {13, ControlAction::LineEnd},
    {28, ControlAction::Right},
    {29, ControlAction::Left},
    {30, ControlAction::Up},
    {31, ControlAction::Down},
};

constexpr auto controlActionOf = [] {
    std::array<ControlAction, 256> actions{};
    for (const auto& c : printedControls) actions[c.byte] = c.action;
    return actions;
}();

constexpr int tabStopWidth = 8;
constexpr std::uint8_t blank = ' ';
constexpr int textModeForeground = colourNumber(PcColour::White);
constexpr int textModeBackground = colourNumber(PcColour::Black);
// Foregrounds 16-31 are 0-15 blinking.
constexpr int blinkingForegrounds = 16;

struct ColourLimits {
    int foreground, background, border;
};
constexpr ColourLimits colourLimits{.foreground = 31, .background = 15, .border = 15};

constexpr bool within(const std::optional<int>& value, int low, int high) {
    return !value || (*value >= low && *value <= high);
}

}  // namespace

bool TextScreen::isControl(std::uint8_t byte) {
    return controlActionOf[byte] != ControlAction::None;
}

void TextScreen::recomputeAttribute() {
    // Backgrounds 8-15 show as 0-7: the attribute has three bits for them.
    attribute_ = packAttribute(foreground_ % blinkingForegrounds, background_,
                               foreground_ >= blinkingForegrounds);
}

void TextScreen::blankRows(int firstRow, int lastRow) {
    std::fill(&grid_.at(firstRow, 1), &grid_.at(lastRow, screenColumns) + 1,
              Cell{blank, attribute_});
}

void TextScreen::setTextMode(std::optional<int> colourSwitch) {
    const bool colourWanted = !colourSwitch || *colourSwitch != 0;
    if (colourWanted == colourOn_) return;
    colourOn_ = colourWanted;
    foreground_ = textModeForeground;
    background_ = textModeBackground;
    recomputeAttribute();
    grid_.cells.fill(Cell{blank, attribute_});
    grid_.cursor = Position{1, 1};
}

void TextScreen::clear() {
    blankRows(scrollTop, scrollBottom);
    blankRows(screenRows, screenRows);
    grid_.cursor = Position{1, 1};
}

void TextScreen::setColor(std::optional<int> foreground, std::optional<int> background,
                          std::optional<int> border) {
    if ((!foreground && !background && !border) ||
        !within(foreground, 0, colourLimits.foreground) ||
        !within(background, 0, colourLimits.background) || !within(border, 0, colourLimits.border))
        raiseError(errorNumber::illegalFunctionCall);
    foreground_ = foreground.value_or(foreground_);
    background_ = background.value_or(background_);
    border_ = border.value_or(border_);
    recomputeAttribute();
}

void TextScreen::locate(std::optional<int> row, std::optional<int> column) {
    if (!within(row, 1, screenRows) || !within(column, 1, screenColumns))
        raiseError(errorNumber::illegalFunctionCall);
    grid_.cursor = Position{row.value_or(grid_.cursor.row), column.value_or(grid_.cursor.column)};
}

void TextScreen::scroll() {
    std::copy(&grid_.at(scrollTop + 1, 1), &grid_.at(scrollBottom, screenColumns) + 1,
              &grid_.at(scrollTop, 1));
    blankRows(scrollBottom, scrollBottom);
}

// The column becomes 1. Rows 1-23 step down; row 24 scrolls and stays; row 25 lies outside the
// scroll area, so it scrolls rows 1-24 and moves up to row 24. From the pending wrap this is
// still one row only.
void TextScreen::lineEnd() {
    Position& cursor = grid_.cursor;
    cursor.column = 1;
    if (cursor.row < scrollBottom) {
        ++cursor.row;
        return;
    }
    scroll();
    cursor.row = scrollBottom;
}

void TextScreen::putGlyph(std::uint8_t byte) {
    if (grid_.cursor.column == pendingWrapColumn) lineEnd();
    grid_.at(grid_.cursor.row, grid_.cursor.column) = Cell{byte, attribute_};
    ++grid_.cursor.column;
}

// From column 80 (or the pending wrap) to column 1 of the next row, except on rows 24 and 25;
// never scrolls.
void TextScreen::moveRight() {
    Position& cursor = grid_.cursor;
    if (cursor.column < screenColumns) {
        ++cursor.column;
    } else if (cursor.row < scrollBottom) {
        ++cursor.row;
        cursor.column = 1;
    }
}

// From column 1 to column 80 of the row above, except on rows 1 and 25.
void TextScreen::moveLeft() {
    Position& cursor = grid_.cursor;
    if (cursor.column > 1) {
        --cursor.column;  // from the pending wrap to column 80
    } else if (cursor.row > scrollTop && cursor.row <= scrollBottom) {
        --cursor.row;
        cursor.column = screenColumns;
    }
}

void TextScreen::moveUp() {
    if (grid_.cursor.row > scrollTop && grid_.cursor.row <= scrollBottom) --grid_.cursor.row;
}

void TextScreen::moveDown() {
    if (grid_.cursor.row < scrollBottom) ++grid_.cursor.row;
}

void TextScreen::writeChar(std::uint8_t byte) {
    switch (controlActionOf[byte]) {
    case ControlAction::None: putGlyph(byte); return;
    case ControlAction::Bell: bell(); return;
    case ControlAction::Tab:
        // At least one blank, then on to the next column of the form 8m + 1.
        do {
            putGlyph(blank);
        } while ((grid_.cursor.column - 1) % tabStopWidth != 0);
        return;
    case ControlAction::LineEnd: lineEnd(); return;
    case ControlAction::Home: grid_.cursor = Position{1, 1}; return;
    case ControlAction::BlankScrollArea:
        blankRows(scrollTop, scrollBottom);
        grid_.cursor = Position{1, 1};
        return;
    case ControlAction::Right: moveRight(); return;
    case ControlAction::Left: moveLeft(); return;
    case ControlAction::Up: moveUp(); return;
    case ControlAction::Down: moveDown(); return;
    }
}

void TextScreen::writeBytes(std::string_view bytes) {
    for (char c : bytes) writeChar(static_cast<std::uint8_t>(c));
}

// A text that does not fit in the rest of the row starts on the next row, unless the cursor is
// in column 1. A text without control bytes that then fits in its row is stored in one piece.
void TextScreen::printText(std::string_view text, bool endLine) {
    const auto length = static_cast<long>(text.size());
    if (length > pendingWrapColumn - grid_.cursor.column && grid_.cursor.column != 1) lineEnd();
    const bool plain = std::none_of(text.begin(), text.end(),
                                    [](char c) { return isControl(static_cast<std::uint8_t>(c)); });
    if (plain && length <= pendingWrapColumn - grid_.cursor.column) {
        Cell* cell = &grid_.at(grid_.cursor.row, std::min(grid_.cursor.column, screenColumns));
        for (char c : text) *cell++ = Cell{static_cast<std::uint8_t>(c), attribute_};
        grid_.cursor.column += static_cast<int>(length);
    } else {
        writeBytes(text);
    }
    if (endLine) lineEnd();
}

// The target is ((max(n, 1) - 1) mod 80) + 1. Left of the cursor (or from the pending wrap)
// the line ends first; the blanks overwrite what they cross.
void TextScreen::tab(int column) {
    const int target = (std::max(column, 1) - 1) % screenColumns + 1;
    int blanks = target - grid_.cursor.column;
    if (blanks < 0) {
        lineEnd();
        blanks = target - 1;
    }
    for (int i = 0; i < blanks; ++i) putGlyph(blank);
}

std::string TextScreen::rowText(int row) const {
    std::string text(screenColumns, ' ');
    for (int column = 1; column <= screenColumns; ++column)
        text[column - 1] = static_cast<char>(grid_.at(row, column).character);
    return text;
}

int TextScreen::takeBells() { return std::exchange(bells_, 0); }

// A position from the terminal is kept inside the model: rows 1-25, columns 1-81.
void TextScreen::setCursor(Position position) {
    grid_.cursor = Position{std::clamp(position.row, 1, screenRows),
                            std::clamp(position.column, 1, pendingWrapColumn)};
}

void TextScreen::takeCells(const CellGrid& picture) {
    grid_.cells = picture.cells;
    setCursor(picture.cursor);
}

// At start a cursor on row 25 counts as row 24, so the first line end does not leave row 25.
void TextScreen::takeCursorAtStart(Position position) {
    setCursor(position);
    if (grid_.cursor.row == screenRows) grid_.cursor.row = scrollBottom;
}

}  // namespace kestrova
