// EchoedLine: the line being typed at the prompt, its edit position and insert mode, and its
// echo on the screen model, kept in place when the echo scrolls. Never reads a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/text_screen.hpp"

namespace kestrova {

// The echo starts where the cursor stands when the line is made. The screen cell of every byte
// on show is kept, and moved up whenever the echo scrolls the scroll area, so a line that runs
// onto the next rows (or starts on row 25) is rewritten in place.
class EchoedLine {
public:
    static constexpr std::size_t maxLength = 255;
    // Blanks typed by Tab reach the next edit position that is a multiple of this.
    static constexpr std::size_t tabWidth = 8;

    explicit EchoedLine(TextScreen& screen) : screen_(screen), start_(screen.cursor()) {}

    const std::string& text() const { return line_; }
    bool insertMode() const { return insert_; }
    // Insert mode shows the large cursor.
    void setInsertMode(bool on);

    // Puts the byte at the edit position (over the byte there, or before it in insert mode) and
    // moves past it. Returns false, and rings the bell, when the line is full.
    bool type(char c);
    // Deletes left of the edit position; at the start of the line, the byte under it.
    void deleteLeft();
    void deleteUnder();
    void moveLeft();
    // At the end of the line this types a blank.
    void moveRight();
    void moveHome() { edit_ = 0; }
    void moveEnd() { edit_ = line_.size(); }
    // Word bytes are letters and digits; every other byte separates words.
    void wordLeft();
    void wordRight();
    void deleteToEnd();
    void erase();
    // Types blanks up to the next multiple of tabWidth, at least one, while the line has room.
    void tabBlanks();

    // The screen cursor on the edit position: on the byte there, or just after the last byte
    // (column 81 when that byte is in column 80).
    void placeCursor() { placeCursorAt(edit_); }
    void placeCursorAtEnd() { placeCursorAt(line_.size()); }

private:
    void placeCursorAt(std::size_t index) { screen_.setCursor(positionOf(index)); }
    Position positionOf(std::size_t index) const;
    Position after(std::size_t count) const;
    void deleteAt(std::size_t index);
    // Rewrites the line from `from` to its end and blanks the bytes no longer in it.
    void show(std::size_t from);
    void put(std::size_t index, std::uint8_t byte);

    TextScreen& screen_;
    Position start_;
    std::string line_;
    std::size_t edit_ = 0;
    bool insert_ = false;
    std::vector<Position> cells_;  // where each byte on show stands
};

}  // namespace kestrova
