// KeyDecoder: the byte sequences of xterm, VTE-based terminals, tmux/screen, rxvt and the Linux
// console, as tables, and the one procedure that reads them. Never touches a file descriptor.
#include "terminal/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "terminal/ascii.hpp"
#include "terminal/control_byte.hpp"
#include "terminal/control_sequences.hpp"
#include "terminal/cp437.hpp"
#include "terminal/utf8.hpp"

namespace kestrova {

namespace {

constexpr Key key(KeyKind kind, std::uint8_t byte = 0) { return Key{kind, byte}; }
constexpr Key functionKey(int number) {
    return Key{KeyKind::Function, static_cast<std::uint8_t>(number)};
}
constexpr Key typedByte(char c) { return Key{KeyKind::Byte, static_cast<std::uint8_t>(c)}; }
constexpr Key otherKey = key(KeyKind::Other);

// Modifier parameters as xterm numbers them: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
constexpr int noModifier = 1;
constexpr int shiftModifier = 2;
constexpr int ctrlModifier = 5;
constexpr int ctrlShiftModifier = 6;
constexpr int altBit = 2, ctrlBit = 4, metaBit = 8;  // Shift is 1

// Keys named by the final byte of ESC [ ... or ESC O ..., with a modifier the row implies.
struct FinalRow {
    char final;
    Key key;
    int impliedModifier = noModifier;
};

constexpr FinalRow csiFinalKeys[] = {
    {'A', key(KeyKind::Up)},
    {'B', key(KeyKind::Down)},
    {'C', key(KeyKind::Right)},
    {'D', key(KeyKind::Left)},
    {'H', key(KeyKind::Home)},  // xterm, VTE
    {'F', key(KeyKind::End)},   // xterm, VTE
    {'E', otherKey},            // keypad 5 ("begin"), xterm
    {'Z', otherKey},            // Shift+Tab
    // Modified F1, F2, F4 (xterm ESC [ 1 ; 5 P). Modified F3 would end in 'R', which is read as
    // a cursor position report.
    {'P', functionKey(1)},
    {'Q', functionKey(2)},
    {'S', functionKey(4)},
    {'a', key(KeyKind::Up), shiftModifier},     // rxvt Shift+Up
    {'b', key(KeyKind::Down), shiftModifier},   // rxvt Shift+Down
    {'c', key(KeyKind::Right), shiftModifier},  // rxvt Shift+Right
    {'d', key(KeyKind::Left), shiftModifier},   // rxvt Shift+Left
};

constexpr FinalRow ss3FinalKeys[] = {
    {'A', key(KeyKind::Up)},  // cursor keys in application mode (xterm, VTE, tmux, screen)
    {'B', key(KeyKind::Down)},
    {'C', key(KeyKind::Right)},
    {'D', key(KeyKind::Left)},
    {'H', key(KeyKind::Home)},
    {'F', key(KeyKind::End)},
    {'E', otherKey},
    {'P', functionKey(1)},  // F1-F4 on xterm, VTE, tmux, screen
    {'Q', functionKey(2)},
    {'R', functionKey(3)},
    {'S', functionKey(4)},
    {'a', key(KeyKind::Up), ctrlModifier},     // rxvt Ctrl+Up
    {'b', key(KeyKind::Down), ctrlModifier},   // rxvt Ctrl+Down
    {'c', key(KeyKind::Right), ctrlModifier},  // rxvt Ctrl+Right
    {'d', key(KeyKind::Left), ctrlModifier},   // rxvt Ctrl+Left
    // The numeric keypad, when a program before us left application keypad mode on.
    {'M', key(KeyKind::Enter)},
    {'X', typedByte('=')},
    {'j', typedByte('*')},
    {'k', typedByte('+')},
    {'l', typedByte(',')},
    {'m', typedByte('-')},
    {'n', typedByte('.')},
    {'o', typedByte('/')},
    {'p', typedByte('0')},
    {'q', typedByte('1')},
    {'r', typedByte('2')},
    {'s', typedByte('3')},
    {'t', typedByte('4')},
    {'u', typedByte('5')},
    {'v', typedByte('6')},
    {'w', typedByte('7')},
    {'x', typedByte('8')},
    {'y', typedByte('9')},
};

// Keys named by the number of ESC [ n ~.
struct NumberRow {
    int number;
    Key key;
};
// clang-format off
constexpr NumberRow csiNumberKeys[] = {
    {1, key(KeyKind::Home)},  // Linux console, tmux, screen
    {2, key(KeyKind::Insert)},
    {3, key(KeyKind::Delete)},
    {4, key(KeyKind::End)},  // Linux console, tmux, screen
    {5, key(KeyKind::PageUp)},
    {6, key(KeyKind::PageDown)},
    {7, key(KeyKind::Home)},  // rxvt
    {8, key(KeyKind::End)},   // rxvt
    {11, functionKey(1)},     // rxvt, old xterm
    {12, functionKey(2)},     // rxvt, old xterm
    {13, functionKey(3)},     // rxvt, old xterm
    {14, functionKey(4)},     // rxvt, old xterm
    {15, functionKey(5)},
    {17, functionKey(6)},
    {18, functionKey(7)},
    {19, functionKey(8)},
    {20, functionKey(9)},
    {21, functionKey(10)},
    {23, functionKey(11)},
    {24, functionKey(12)},
};
// clang-format on

// Final bytes after ESC [ n: xterm puts the modifier in a parameter; rxvt in the final byte.
struct NumberFinalRow {
    char final;
    int modifier;  // 0: taken from the second parameter
};
constexpr NumberFinalRow numberFinals[] = {
    {'~', 0},
    {'$', shiftModifier},      // rxvt Shift (ESC [ 3 $)
    {'^', ctrlModifier},       // rxvt Ctrl (ESC [ 7 ^ is Ctrl+Home)
    {'@', ctrlShiftModifier},  // rxvt Ctrl+Shift
};

// Whole sequences with a meaning of their own, read before the grammar below. st sends these
// with its keypad in normal mode (where the keypad mode was not honoured); so ESC [ P is Del,
// not a modified F1. Shift with a grey key is the plain key.
struct SequenceRow {
    std::string_view sequence;
    Key key;
};
constexpr SequenceRow sequenceKeys[] = {
    {"\x1b[P", key(KeyKind::Delete)},   // st Del
    {"\x1b[4h", key(KeyKind::Insert)},  // st Ins
    {"\x1b[J", key(KeyKind::CtrlEnd)},  // st Ctrl+End
    {"\x1b[2K", key(KeyKind::Delete)},  // st Shift+Del
    {"\x1b[4l", key(KeyKind::Insert)},  // st Shift+Ins
    {"\x1b[K", key(KeyKind::End)},      // st Shift+End
    {"\x1b[2J", key(KeyKind::Home)},    // st Shift+Home
};

// The Ctrl form of a key, where the keyboard has one.
struct CtrlRow {
    KeyKind plain;
    KeyKind withCtrl;
};
constexpr CtrlRow ctrlKeys[] = {
    {KeyKind::Left, KeyKind::CtrlLeft},
    {KeyKind::Right, KeyKind::CtrlRight},
    {KeyKind::Home, KeyKind::CtrlHome},
    {KeyKind::End, KeyKind::CtrlEnd},
};

template <typename Row, std::size_t N, typename Field, typename Value>
constexpr const Row* findRow(const Row (&rows)[N], Field Row::*field, Value value) {
    for (const Row& row : rows) {
        if (row.*field == value) return &row;
    }
    return nullptr;
}

// A key with a modifier, as the PC keyboard gives it: Shift with a grey key is the plain key;
// Ctrl gives the Ctrl form where there is one; Alt, Meta, and any modifier with a function key,
// give a key with no meaning here.
Key applyModifier(Key base, int modifier) {
    if (modifier <= noModifier) return base;
    const int bits = (modifier - 1) & 0x0F;
    if (bits == 0) return base;
    if (base.kind == KeyKind::Function) return otherKey;
    if (bits & (altBit | metaBit)) return otherKey;
    if (bits & ctrlBit) {
        const CtrlRow* row = findRow(ctrlKeys, &CtrlRow::plain, base.kind);
        return row != nullptr ? key(row->withCtrl) : otherKey;
    }
    return base;
}

// One decoding step at the start of the unread bytes: how many bytes it took (0: the bytes so
// far are the start of a sequence, so wait for more), and what they were.
struct Step {
    constexpr Step(std::size_t consumed = 0, std::optional<Key> key = {},
                   std::optional<Position> report = {}, bool opensString = false)
        : consumed(consumed), key(key), report(report), opensString(opensString) {}
    std::size_t consumed;
    std::optional<Key> key;
    std::optional<Position> report;
    // The bytes taken, ESC and the introducer, open a control string, which is read on as such.
    bool opensString;
};
constexpr Step waitForMore{};

std::uint8_t at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }
bool isLetter(std::uint8_t c) { return ascii::isLetter(static_cast<char>(c)); }
bool isPrintable(std::uint8_t c) { return c >= 0x20 && c < 0x7F; }
bool isFinal(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

Step typedCharacter(std::size_t consumed, char32_t codePoint) {
    std::optional<std::uint8_t> byte = cp437FromCodePoint(codePoint);
    return Step{consumed, byte ? key(KeyKind::Byte, *byte) : otherKey, {}};
}

// Linux console F1-F5: ESC [ [ A .. ESC [ [ E.
Step decodeLinuxFunctionKey(std::string_view s, bool decide) {
    if (s.size() < 4) return decide ? Step{3, otherKey, {}} : waitForMore;
    const std::uint8_t c = at(s, 3);
    if (c >= 'A' && c <= 'E') return Step{4, functionKey(1 + c - 'A'), {}};
    return isPrintable(c) ? Step{4, otherKey, {}} : Step{3, otherKey, {}};
}

// Reads the parameters and intermediates into `parts`; a step where the sequence is cut off at
// its longest length or ends before its final byte.
std::optional<Step> readCsiParts(std::string_view s, bool decide, CsiParts& parts) {
    int current = -1;  // -1: this parameter was left out
    bool sawParameter = false;
    std::size_t i = 2;
    for (; i < s.size() && at(s, i) >= 0x30 && at(s, i) <= 0x3F; ++i) {
        const std::uint8_t c = at(s, i);
        if (c >= '0' && c <= '9') {
            current = std::min((current < 0 ? 0 : current) * 10 + (c - '0'), 9999);
            sawParameter = true;
        } else if (c == ';' || c == ':') {
            if (parts.parameterCount < CsiParts::maxParameters)
                parts.parameters[parts.parameterCount++] = current;
            current = -1;
            sawParameter = true;
        } else {
            parts.privateForm = true;
        }
        if (i + 1 >= KeyDecoder::longestSequence) return Step{i + 1, otherKey, {}};
    }
    if (sawParameter && parts.parameterCount < CsiParts::maxParameters)
        parts.parameters[parts.parameterCount++] = current;
    for (; i < s.size() && at(s, i) >= 0x20 && at(s, i) <= 0x2F; ++i) {
        // rxvt ends ESC [ n $ with '$', which is an intermediate byte by the grammar.
        if (at(s, i) == '$' && parts.intermediates == 0 && sawParameter && !parts.privateForm)
            break;
        ++parts.intermediates;
        if (i + 1 >= KeyDecoder::longestSequence) return Step{i + 1, otherKey, {}};
    }
    if (i >= s.size()) return decide ? Step{i, otherKey, {}} : waitForMore;
    parts.finalAt = i;
    return std::nullopt;
}

// The key of a whole ESC [ ... sequence that is no report, by its final byte and parameters.
Step csiKey(std::uint8_t final, const CsiParts& parts, std::size_t consumed) {
    if (const NumberFinalRow* form = findRow(numberFinals, &NumberFinalRow::final, final)) {
        const NumberRow* row = findRow(csiNumberKeys, &NumberRow::number, parts.parameter(0, -1));
        if (row == nullptr) return Step{consumed, otherKey, {}};
        const int modifier = form->modifier != 0 ? form->modifier : parts.parameter(1, noModifier);
        return Step{consumed, applyModifier(row->key, modifier), {}};
    }
    const FinalRow* row = findRow(csiFinalKeys, &FinalRow::final, static_cast<char>(final));
    if (row == nullptr) return Step{consumed, otherKey, {}};
    // xterm: ESC [ 1 ; m X. Older xterm and PuTTY: ESC [ m X.
    int modifier = row->impliedModifier;
    if (parts.parameterCount >= 2) {
        modifier = parts.parameter(1, noModifier);
    } else if (parts.parameterCount == 1 && parts.parameter(0, noModifier) > noModifier) {
        modifier = parts.parameter(0, noModifier);
    }
    return Step{consumed, applyModifier(row->key, modifier), {}};
}

// ESC [ ...: parameters 0x30-0x3F, intermediates 0x20-0x2F, a final byte 0x40-0x7E.
Step decodeCsi(std::string_view s, bool decide) {
    if (s.size() < 3) return decide ? Step{2, otherKey, {}} : waitForMore;  // Alt+[
    if (at(s, 2) == '[') return decodeLinuxFunctionKey(s, decide);
    CsiParts parts;
    if (const std::optional<Step> unfinished = readCsiParts(s, decide, parts)) return *unfinished;
    const std::uint8_t final = at(s, parts.finalAt);
    // A byte outside the grammar breaks the sequence off; it is decoded afresh. rxvt ends
    // ESC [ n $ with '$'.
    if (!isFinal(final) && final != '$') return Step{parts.finalAt, otherKey, {}};
    if (const std::optional<TerminalReplies::Reply> reply =
            TerminalReplies::replyOf(s, decide, parts)) {
        return Step{reply->consumed, {}, reply->cursor};
    }
    return csiKey(final, parts, parts.finalAt + 1);
}

// ESC O x, with an optional modifier number before x (old xterm: ESC O 5 D).
Step decodeSs3(std::string_view s, bool decide) {
    const Step altO{2, key(KeyKind::Alt, 'O'), {}};
    if (s.size() < 3) return decide ? altO : waitForMore;
    std::size_t i = 2;
    int modifier = -1;
    for (; i < s.size() && at(s, i) >= '0' && at(s, i) <= '9'; ++i) {
        modifier = std::min((modifier < 0 ? 0 : modifier) * 10 + (at(s, i) - '0'), 9999);
        if (i + 1 >= KeyDecoder::longestSequence) return Step{i + 1, otherKey, {}};
    }
    if (i >= s.size()) return decide ? Step{i, otherKey, {}} : waitForMore;
    const std::uint8_t final = at(s, i);
    if (!isFinal(final)) return i == 2 ? altO : Step{i, otherKey, {}};
    const FinalRow* row = findRow(ss3FinalKeys, &FinalRow::final, static_cast<char>(final));
    if (row == nullptr) return Step{i + 1, otherKey, {}};
    const int effective = modifier >= 0 ? modifier : row->impliedModifier;
    return Step{i + 1, applyModifier(row->key, effective), {}};
}

// The longest row whose sequence the bytes start with; waitForMore while a longer row may
// still come; nullopt when no row fits.
template <typename Rows>
std::optional<Step> matchSequence(const Rows& rows, std::string_view s, bool decide) {
    std::optional<Step> best;
    bool couldGrow = false;
    for (const auto& row : rows) {
        const std::string_view sequence = row.sequence;
        if (s.substr(0, sequence.size()) == sequence) {
            if (!best || best->consumed < sequence.size())
                best = Step{sequence.size(), row.key, {}};
        } else if (!decide && sequence.size() > s.size() && sequence.substr(0, s.size()) == s) {
            couldGrow = true;
        }
    }
    if (couldGrow) return waitForMore;
    return best;
}

Step decodeGrammar(std::string_view s, bool decide) {
    const std::uint8_t c = at(s, 1);
    if (c == '[') return decodeCsi(s, decide);
    if (c == 'O') return decodeSs3(s, decide);
    if (TerminalReplies::opensString(c)) {
        const Key alone = isLetter(c) ? key(KeyKind::Alt, c) : otherKey;
        if (s.size() < 3) return decide ? Step{2, alone, {}} : waitForMore;
        if (at(s, 2) == sequences::escape) return Step{2, alone, {}};
        return Step{2, {}, {}, true};
    }
    if (isLetter(c)) return Step{2, key(KeyKind::Alt, c), {}};
    if (isPrintable(c)) return Step{2, otherKey, {}};  // Alt with a digit or a sign
    // Esc followed by Esc (typed twice, or rxvt's Alt with a cursor key), by a control byte or
    // by a non-ASCII byte: the Esc key, and the next byte decoded afresh.
    return Step{1, key(KeyKind::Escape), {}};
}

Step decodeEscape(std::string_view s, bool decide,
                  const std::vector<TerminalCapabilities::KeyString>& entryKeys) {
    if (s.size() < 2) return decide ? Step{1, key(KeyKind::Escape), {}} : waitForMore;
    if (std::optional<Step> row = matchSequence(sequenceKeys, s, decide)) return *row;
    const Step step = decodeGrammar(s, decide);
    // The entry's own key strings give a meaning to what the built-in table does not know.
    // The built-in rows come first: they hold where an entry is wrong.
    if (step.consumed == 0 || step.key != otherKey || entryKeys.empty()) return step;
    return matchSequence(entryKeys, s, decide).value_or(step);
}

// A UTF-8 character; a byte that cannot start or continue one is a key of its own, so the next
// character is found again at once.
Step decodeUtf8(std::string_view s, bool decide) {
    const utf8::Step character = utf8::first(s);
    switch (character.status) {
    case utf8::Status::Complete: return typedCharacter(character.length, character.codePoint);
    case utf8::Status::Incomplete:
        return decide ? Step{character.length, otherKey, {}} : waitForMore;
    case utf8::Status::Malformed: break;
    }
    return Step{character.length, otherKey, {}};
}

Step decodeAt(std::string_view s, bool decide, const KeyDecoder::Options& options,
              const std::vector<TerminalCapabilities::KeyString>& entryKeys) {
    const std::uint8_t b = at(s, 0);
    if (b == sequences::escape) return decodeEscape(s, decide, entryKeys);
    if (b >= 0x80) return options.utf8 ? decodeUtf8(s, decide) : typedCharacter(1, b);
    // A control byte is the key its row names for a terminal; any other byte is a Byte key.
    const ControlByte* row = findRow(controlBytes, &ControlByte::byte, b);
    return Step{1, row != nullptr ? key(row->fromTerminal) : key(KeyKind::Byte, b), {}};
}

}  // namespace

KeyDecoder::KeyDecoder(const TerminalCapabilities& terminal)
    : options_{.utf8 = terminal.utf8}, entryKeys_(terminal.keys) {}

void KeyDecoder::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    silenceMs_ = 0;
    pending_.append(bytes);
    decode(false);
}

void KeyDecoder::tick(int elapsedMs) {
    if (elapsedMs > 0) silenceMs_ = std::min(silenceMs_ + elapsedMs, escapeTimeoutMs);
    if ((!pending_.empty() || replies_.inString()) && silenceMs_ >= escapeTimeoutMs) decode(true);
}

void KeyDecoder::finish() { decode(true); }

std::optional<Key> KeyDecoder::take() {
    if (keys_.empty()) return std::nullopt;
    Key k = keys_.front();
    keys_.pop_front();
    return k;
}

std::optional<int> KeyDecoder::msUntilTimeout() const {
    if (pending_.empty() && !replies_.inString()) return std::nullopt;
    return std::max(escapeTimeoutMs - silenceMs_, 0);
}

void KeyDecoder::clear() {
    pending_.clear();
    keys_.clear();
    replies_.clear();
    silenceMs_ = 0;
}

KeyDecoder::Unread KeyDecoder::unread() const {
    // The bytes left inside a control string are part of it, no key.
    return Unread{std::vector<Key>(keys_.begin(), keys_.end()),
                  replies_.inString() ? std::string() : pending_};
}

void KeyDecoder::resumeWith(const Unread& unread) {
    keys_.insert(keys_.begin(), unread.keys.begin(), unread.keys.end());
    feed(unread.pending);
}

void KeyDecoder::decode(bool decideAll) {
    std::size_t position = 0;
    while (position < pending_.size()) {
        const std::string_view rest = std::string_view(pending_).substr(position);
        if (replies_.inString()) {
            position += replies_.readString(rest, decideAll);
            if (replies_.inString()) break;  // all of it taken, or an ESC waiting for what follows
            continue;
        }
        const Step step = decodeAt(rest, decideAll, options_, entryKeys_);
        if (step.consumed == 0) break;
        if (step.opensString) replies_.beginString(at(rest, 1));
        if (step.key) keys_.push_back(*step.key);
        if (step.report) replies_.keepCursorReport(*step.report);
        position += step.consumed;
    }
    pending_.erase(0, position);
    // Silence inside a control string ends it, so that one that never ends swallows no key
    // typed after it.
    if (decideAll && replies_.inString() && pending_.empty()) replies_.abandonString();
}

}  // namespace kestrova
