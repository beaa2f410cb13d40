// MenuPrompt, LineEditor and the line conversion: one edited line read from the keyboard,
// echoed on the screen model, and its number. Never writes to a terminal and never catches.
#include "runtime/menu_prompt.hpp"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/program_end.hpp"
#include "runtime/run_time_error.hpp"
#include "runtime/runtime.hpp"

namespace kestrova {

// ---------------------------------------------------------------------------------------------
// Converting an accepted line
// ---------------------------------------------------------------------------------------------

namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Inside a decimal number carriage returns are skipped as well as blanks.
constexpr bool isSkippedInNumber(char c) { return isBlank(c) || c == '\r'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(char c, char upper) { return c == upper || c == upper + ('a' - 'A'); }

// Up to this many significant digits are used; later ones only add to the magnitude.
constexpr std::size_t significantDigits = 18;
// An exponent is counted no further than this: beyond it every value overflows or is zero.
constexpr long exponentLimit = 100000;
// Hexadecimal and octal numbers are unsigned and at most 32 bits wide.
constexpr std::uint64_t largestBasedNumber = 0xFFFFFFFFu;
// The smallest magnitude that rounds to infinity in single precision: FLT_MAX plus half a unit
// in its last place.
constexpr double singleOverflowsAt = 0x1.ffffffp127;

// The number at the start of the rest of a line, before any type mark.
struct Scan {
    double value = 0.0;
    bool whole = true;    // written without point or exponent
    std::size_t end = 0;  // just after the last byte of the number itself
};

int digitValue(char c, int base) {
    int d = -1;
    if (isDigit(c)) d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    return d < base ? d : -1;
}

// &H followed by hexadecimal digits, &O or & and a digit followed by octal digits; no blanks
// inside. No digits at all reads as 0; more than 32 bits is a value beyond single precision.
Scan scanBased(std::string_view line, std::size_t i) {
    int base = 8;
    if (isLetter(line[i + 1], 'H')) {
        base = 16;
        i += 2;
    } else if (isLetter(line[i + 1], 'O')) {
        i += 2;
    } else {
        i += 1;
    }
    std::uint64_t value = 0;
    bool tooLarge = false;
    for (; i < line.size() && digitValue(line[i], base) >= 0; ++i) {
        if (!tooLarge) value = value * base + static_cast<std::uint64_t>(digitValue(line[i], base));
        tooLarge = tooLarge || value > largestBasedNumber;
    }
    return Scan{tooLarge ? HUGE_VAL : static_cast<double>(value), true, i};
}

// An optional sign, digits with at most one point, an optional exponent (E or D, a sign,
// digits). Blanks and carriage returns inside are skipped. The value is the decimal number
// formed from the first 18 significant digits, rounded once to double precision.
Scan scanDecimal(std::string_view line, std::size_t i) {
    Scan scan;
    std::size_t end = i;
    auto skipInside = [&] {
        while (i < line.size() && isSkippedInNumber(line[i])) ++i;
    };
    auto take = [&] { end = ++i; };

    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        take();
    }

    std::string digits;  // significant digits, no leading zeros
    long scale = 0;      // power of ten the digits are multiplied by
    bool point = false;
    for (;;) {
        skipInside();
        if (i >= line.size()) break;
        const char c = line[i];
        if (isDigit(c)) {
            if (digits.size() < significantDigits) {
                if (!(digits.empty() && c == '0')) digits += c;
                if (point) --scale;
            } else if (!point) {
                ++scale;
            }
            take();
        } else if (c == '.' && !point) {
            point = true;
            scan.whole = false;
            take();
        } else {
            break;
        }
    }

    long exponent = 0;
    if (i < line.size() && (isLetter(line[i], 'E') || isLetter(line[i], 'D'))) {
        scan.whole = false;
        take();
        skipInside();
        bool exponentNegative = false;
        if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
            exponentNegative = line[i] == '-';
            take();
        }
        for (;;) {
            skipInside();
            if (i >= line.size() || !isDigit(line[i])) break;
            if (exponent < exponentLimit) exponent = exponent * 10 + (line[i] - '0');
            take();
        }
        if (exponentNegative) exponent = -exponent;
    }

    if (!digits.empty()) {
        // Only digits and an exponent: strtod reads this the same in every locale.
        const std::string text = digits + "e" + std::to_string(scale + exponent);
        scan.value = std::strtod(text.c_str(), nullptr);
    }
    if (negative) scan.value = -scan.value;
    scan.end = end;
    return scan;
}

struct TypeMark {
    char mark;
    bool wholeOnly;
    double low, high;
};

// The marks that may follow a number directly: ! and # for any number, % and & for a whole
// number written without point or exponent within 16 or 32 bits, signed.
constexpr TypeMark typeMarks[] = {
    {'!', false, 0, 0},
    {'#', false, 0, 0},
    {'%', true, -32768.0, 32767.0},
    {'&', true, -2147483648.0, 2147483647.0},
};

}  // namespace

Conversion convertLine(std::string_view line) {
    using Status = Conversion::Status;
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;

    const bool based =
        i + 1 < line.size() && line[i] == '&' &&
        (isLetter(line[i + 1], 'H') || isLetter(line[i + 1], 'O') || isDigit(line[i + 1]));
    const Scan scan = based ? scanBased(line, i) : scanDecimal(line, i);
    i = scan.end;

    if (i < line.size()) {
        for (const TypeMark& t : typeMarks) {
            if (line[i] != t.mark) continue;
            if (t.wholeOnly && !(scan.whole && scan.value >= t.low && scan.value <= t.high))
                return Conversion{Status::TypeMismatch, 0.0f};
            ++i;
            break;
        }
    }

    while (i < line.size() && isBlank(line[i])) ++i;
    if (i != line.size()) return Conversion{Status::Rejected, 0.0f};
    if (std::fabs(scan.value) >= singleOverflowsAt) return Conversion{Status::Overflow, 0.0f};
    return Conversion{Status::Value, static_cast<float>(scan.value)};
}

// ---------------------------------------------------------------------------------------------
// The line editor
// ---------------------------------------------------------------------------------------------

namespace {

enum class EditAction : std::uint8_t {
    Type,  // the key's byte goes into the line
    Accept,
    DeleteLeft,  // at the start of the line: the byte under the cursor
    DeleteUnder,
    Left,
    Right,  // at the end of the line: types a blank
    Home,
    End,
    WordLeft,
    WordRight,
    DeleteToEnd,
    Erase,
    TabBlanks,
    ToggleInsert,
    Ignore,
    Bell,
    Break,
    InputEnded,
};

// Moving keys, Ctrl+End, Esc, Enter and Ctrl+C switch insert mode off before they act;
// Backspace, Del, Tab, Ins and typed characters leave it as it is.
constexpr bool endsInsertMode(EditAction action) {
    switch (action) {
    case EditAction::Accept:
    case EditAction::Left:
    case EditAction::Right:
    case EditAction::Home:
    case EditAction::End:
    case EditAction::WordLeft:
    case EditAction::WordRight:
    case EditAction::DeleteToEnd:
    case EditAction::Erase:
    case EditAction::Break: return true;
    default: return false;
    }
}

struct ByteKey {
    std::uint8_t byte;
    EditAction action;
};

// Bytes that are not typed. Every other byte (1, 4, 15-17, 19, 22-26, 32-126, 128-255) goes
// into the line and shows as its glyph.
constexpr ByteKey
    byteKeys
        [] =
            {
                {0, EditAction::Bell},  // a key without a byte of its own
                {2, EditAction::WordLeft},
                {3, EditAction::Break},
                {5, EditAction::DeleteToEnd},
                {6, EditAction::WordRight},
                {7, EditAction::Bell},
                {8, EditAction::DeleteLeft},
                {9, EditAction::TabBlanks},
                {10, EditAction::Ignore},
                {11, EditAction::Home},
                {12, EditAction::Bell},
                {13, EditAction::Accept},
                {14, EditAction::End},
                {18, EditAction::ToggleInsert},
                {20, EditAction::Ignore},  // Ctrl+T: the function-key row is not offered
                {21, EditAction::Erase},
                {27, EditAction::Erase},
                {28, EditAction::Right},
                {29, EditAction::Left},
                {30, EditAction::Bell},
                {31, EditAction::Bell},
                {127, EditAction::DeleteUnder},
};

constexpr auto byteActions = [] {
    std::array<EditAction, 256> actions{};
    actions.fill(EditAction::Type);
    for (const ByteKey& k : byteKeys) actions[k.byte] = k.action;
    return actions;
}();

struct NamedKey {
    KeyKind kind;
    EditAction action;
};

// Keys a terminal names. Up, Down, PgUp, PgDn, Ctrl+Home, Alt with a letter and any other key
// without a byte only ring the bell.
constexpr NamedKey namedKeys[] = {
    {KeyKind::Enter, EditAction::Accept},
    {KeyKind::Backspace, EditAction::DeleteLeft},
    {KeyKind::Delete, EditAction::DeleteUnder},
    {KeyKind::Left, EditAction::Left},
    {KeyKind::Right, EditAction::Right},
    {KeyKind::Home, EditAction::Home},
    {KeyKind::End, EditAction::End},
    {KeyKind::CtrlLeft, EditAction::WordLeft},
    {KeyKind::CtrlRight, EditAction::WordRight},
    {KeyKind::CtrlEnd, EditAction::DeleteToEnd},
    {KeyKind::Escape, EditAction::Erase},
    {KeyKind::Tab, EditAction::TabBlanks},
    {KeyKind::Insert, EditAction::ToggleInsert},
    {KeyKind::Break, EditAction::Break},
    {KeyKind::Function, EditAction::Ignore},
    {KeyKind::EndOfInput, EditAction::InputEnded},
};

constexpr auto namedActions = [] {
    std::array<EditAction, static_cast<std::size_t>(KeyKind::EndOfInput) + 1> actions{};
    actions.fill(EditAction::Bell);
    for (const NamedKey& k : namedKeys) actions[static_cast<std::size_t>(k.kind)] = k.action;
    return actions;
}();

EditAction actionOf(const Key& key) {
    if (key.kind == KeyKind::Byte) return byteActions[key.byte];
    const auto index = static_cast<std::size_t>(key.kind);
    return index < namedActions.size() ? namedActions[index] : EditAction::Bell;
}

constexpr std::size_t tabWidth = 8;

constexpr bool isWordByte(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// One line being edited and its echo on the screen. The echo starts where the prompt ended;
// the screen cell of every byte on show is kept, and moved up whenever the echo scrolls the
// scroll area, so a line that runs onto the next rows (or starts on row 25) is rewritten in
// place.
class EchoedLine {
public:
    explicit EchoedLine(TextScreen& screen) : screen_(screen), start_(screen.cursor()) {}

    const std::string& text() const { return line_; }
    bool insertMode() const { return insert_; }

    void setInsertMode(bool on) {
        insert_ = on;
        screen_.setLargeCursor(on);
    }

    // Returns false (and rings the bell) when the line is full.
    bool type(char c) {
        if (edit_ < line_.size() && !insert_) {
            line_[edit_] = c;
        } else if (line_.size() < LineEditor::maxLength) {
            line_.insert(edit_, 1, c);
        } else {
            screen_.bell();
            return false;
        }
        show(edit_);
        ++edit_;
        return true;
    }

    void deleteAt(std::size_t index) {
        if (index >= line_.size()) return;
        line_.erase(index, 1);
        show(index);
    }

    void act(EditAction action, std::uint8_t byte) {
        switch (action) {
        case EditAction::Type: type(static_cast<char>(byte)); break;
        case EditAction::DeleteLeft:
            if (edit_ > 0) --edit_;
            deleteAt(edit_);
            break;
        case EditAction::DeleteUnder: deleteAt(edit_); break;
        case EditAction::Left:
            if (edit_ > 0) --edit_;
            break;
        case EditAction::Right:
            if (edit_ < line_.size()) ++edit_;
            else type(' ');
            break;
        case EditAction::Home: edit_ = 0; break;
        case EditAction::End: edit_ = line_.size(); break;
        case EditAction::WordLeft:
            while (edit_ > 0 && !isWordByte(line_[edit_ - 1])) --edit_;
            while (edit_ > 0 && isWordByte(line_[edit_ - 1])) --edit_;
            break;
        case EditAction::WordRight:
            while (edit_ < line_.size() && isWordByte(line_[edit_])) ++edit_;
            while (edit_ < line_.size() && !isWordByte(line_[edit_])) ++edit_;
            break;
        case EditAction::DeleteToEnd:
            line_.resize(edit_);
            show(edit_);
            break;
        case EditAction::Erase:
            line_.clear();
            edit_ = 0;
            show(0);
            break;
        case EditAction::TabBlanks:
            while (type(' ') && edit_ % tabWidth != 0) {}
            break;
        case EditAction::ToggleInsert: setInsertMode(!insert_); break;
        case EditAction::Bell: screen_.bell(); break;
        case EditAction::Ignore:
        case EditAction::Accept:
        case EditAction::Break:
        case EditAction::InputEnded: break;
        }
        placeCursor(edit_);
    }

    // The screen cursor for an edit position: on the byte there, or just after the last byte
    // (column 81 when that byte is in column 80).
    void placeCursor(std::size_t index) { screen_.setCursor(positionOf(index)); }
    void placeCursorAtEnd() { placeCursor(line_.size()); }

private:
    Position positionOf(std::size_t index) const {
        Position p = index < cells_.size() ? cells_[index] : after(index);
        if (p.row < 1) p.row = 1;
        return p;
    }

    Position after(std::size_t count) const {
        if (count == 0) return start_;
        const Position last = cells_[count - 1];
        return Position{last.row, last.column + 1};
    }

    // Rewrites the line from `from` to its end and blanks the bytes no longer in it.
    void show(std::size_t from) {
        for (std::size_t j = from; j < line_.size(); ++j)
            put(j, static_cast<std::uint8_t>(line_[j]));
        for (std::size_t j = line_.size(); j < cells_.size(); ++j) {
            if (cells_[j].row < 1) continue;
            screen_.setCursor(cells_[j]);
            screen_.writeChar(' ');
        }
        if (cells_.size() > line_.size()) cells_.resize(line_.size());
    }

    void put(std::size_t index, std::uint8_t byte) {
        if (index < cells_.size()) {
            if (cells_[index].row < 1) return;  // scrolled off the top
            screen_.setCursor(cells_[index]);
            screen_.writeChar(byte);
            return;
        }
        const Position from = after(index);
        screen_.setCursor(from);
        // From the pending wrap on rows 24 and 25 the byte scrolls rows 1-24 up by one.
        const bool scrolls =
            from.column == pendingWrapColumn && from.row >= TextScreen::scrollBottom;
        screen_.writeChar(byte);
        if (scrolls) {
            for (Position& p : cells_) moveUp(p);
            moveUp(start_);
        }
        const Position now = screen_.cursor();
        cells_.push_back(Position{now.row, now.column - 1});
    }

    static void moveUp(Position& p) {
        if (p.row <= TextScreen::scrollBottom) --p.row;
    }

    TextScreen& screen_;
    Position start_;
    std::string line_;
    std::size_t edit_ = 0;
    bool insert_ = false;
    std::vector<Position> cells_;  // where each byte on show stands
};

}  // namespace

std::string LineEditor::readLine() {
    TextScreen& screen = runtime_.screen;
    EchoedLine line(screen);
    line.setInsertMode(false);
    for (;;) {
        const Key key = runtime_.readKey();
        const EditAction action = actionOf(key);
        if (endsInsertMode(action) && line.insertMode()) line.setInsertMode(false);
        switch (action) {
        case EditAction::Accept:
            // The cursor stays where it stands in the line; the caller ends the line from there.
            return line.text();
        case EditAction::Break: line.placeCursorAtEnd(); endOnBreak(runtime_);
        case EditAction::InputEnded:
            line.setInsertMode(false);
            raiseError(errorNumber::inputPastEndOfFile);
        default: line.act(action, key.byte);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The prompt
// ---------------------------------------------------------------------------------------------

namespace {

// The error a failed conversion names before "Redo from start" (0: none).
constexpr int shownError(Conversion::Status status) {
    switch (status) {
    case Conversion::Status::Overflow: return 6;
    case Conversion::Status::TypeMismatch: return 13;
    default: return 0;
    }
}

constexpr std::string_view redoFromStart = "Redo from start";

}  // namespace

float MenuPrompt::promptNumber(std::string_view promptText) {
    TextScreen& screen = runtime_.screen;
    for (;;) {
        screen.writeBytes(promptText);
        const std::string line = LineEditor(runtime_).readLine();
        screen.lineEnd();
        const Conversion result = convertLine(line);
        if (result.status == Conversion::Status::Value) return result.value;
        if (const int error = shownError(result.status); error != 0) {
            screen.lineEnd();
            screen.writeBytes(errorMessage(error));
        }
        screen.lineEnd();
        screen.writeBytes(redoFromStart);
        screen.lineEnd();
    }
}

}  // namespace kestrova
