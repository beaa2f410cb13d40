// EchoedLine: the edits of one prompt line and the cells its bytes stand on. Writes only to the
// screen model, never to a terminal.
#include "runtime/echoed_line.hpp"

#include "terminal/ascii.hpp"

namespace kestrova {
namespace {

constexpr bool isWordByte(char c) { return ascii::isDigit(c) || ascii::isLetter(c); }

void moveUp(Position& p) {
    if (p.row <= TextScreen::scrollBottom) --p.row;
}

}  // namespace

void EchoedLine::setInsertMode(bool on) {
    insert_ = on;
    screen_.setLargeCursor(on);
}

bool EchoedLine::type(char c) {
    if (edit_ < line_.size() && !insert_) {
        line_[edit_] = c;
    } else if (line_.size() < maxLength) {
        line_.insert(edit_, 1, c);
    } else {
        screen_.bell();
        return false;
    }
    show(edit_);
    ++edit_;
    return true;
}

void EchoedLine::deleteLeft() {
    if (edit_ > 0) --edit_;
    deleteAt(edit_);
}

void EchoedLine::deleteUnder() { deleteAt(edit_); }

void EchoedLine::moveLeft() {
    if (edit_ > 0) --edit_;
}

void EchoedLine::moveRight() {
    if (edit_ < line_.size()) ++edit_;
    else type(' ');
}

void EchoedLine::wordLeft() {
    while (edit_ > 0 && !isWordByte(line_[edit_ - 1])) --edit_;
    while (edit_ > 0 && isWordByte(line_[edit_ - 1])) --edit_;
}

void EchoedLine::wordRight() {
    while (edit_ < line_.size() && isWordByte(line_[edit_])) ++edit_;
    while (edit_ < line_.size() && !isWordByte(line_[edit_])) ++edit_;
}

void EchoedLine::deleteToEnd() {
    line_.resize(edit_);
    show(edit_);
}

void EchoedLine::erase() {
    line_.clear();
    edit_ = 0;
    show(0);
}

void EchoedLine::tabBlanks() {
    while (type(' ') && edit_ % tabWidth != 0) {}
}

Position EchoedLine::positionOf(std::size_t index) const {
    Position p = index < cells_.size() ? cells_[index] : after(index);
    if (p.row < 1) p.row = 1;
    return p;
}

Position EchoedLine::after(std::size_t count) const {
    if (count == 0) return start_;
    const Position last = cells_[count - 1];
    return Position{last.row, last.column + 1};
}

void EchoedLine::deleteAt(std::size_t index) {
    if (index >= line_.size()) return;
    line_.erase(index, 1);
    show(index);
}

void EchoedLine::show(std::size_t from) {
    for (std::size_t j = from; j < line_.size(); ++j) put(j, static_cast<std::uint8_t>(line_[j]));
    for (std::size_t j = line_.size(); j < cells_.size(); ++j) {
        if (cells_[j].row < 1) continue;
        screen_.setCursor(cells_[j]);
        screen_.writeChar(' ');
    }
    if (cells_.size() > line_.size()) cells_.resize(line_.size());
}

void EchoedLine::put(std::size_t index, std::uint8_t byte) {
    if (index < cells_.size()) {
        if (cells_[index].row < 1) return;  // scrolled off the top
        screen_.setCursor(cells_[index]);
        screen_.writeChar(byte);
        return;
    }
    const Position from = after(index);
    screen_.setCursor(from);
    // From the pending wrap on rows 24 and 25 the byte scrolls rows 1-24 up by one.
    const bool scrolls = from.column == pendingWrapColumn && from.row >= TextScreen::scrollBottom;
    screen_.writeChar(byte);
    if (scrolls) {
        for (Position& p : cells_) moveUp(p);
        moveUp(start_);
    }
    const Position now = screen_.cursor();
    cells_.push_back(Position{now.row, now.column - 1});
}

}  // namespace kestrova
