// ChildOutputFilter: a byte at a time, in the emulator's own reading of escape sequences (an
// ESC starts one anywhere; CAN and SUB cancel one; C0 controls inside one are carried out and
// it goes on), with what it cannot take left out.
#include "terminal/child_output_filter.hpp"

#include <algorithm>

#include "terminal/cp437.hpp"

namespace kestrova {

namespace {

constexpr unsigned char nul = 0x00;
constexpr unsigned char bel = 0x07;
constexpr unsigned char can = 0x18;
constexpr unsigned char sub = 0x1a;
constexpr unsigned char esc = 0x1b;
constexpr unsigned char del = 0x7f;
constexpr unsigned char stringTerminator = '\\';  // after ESC
constexpr unsigned char repeat = 'b';             // REP, the final byte

bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2f; }
bool isPrivateMark(unsigned char c) { return c >= 0x3c && c <= 0x3f; }
bool isEscapeFinal(unsigned char c) { return c >= 0x30 && c <= 0x7e; }

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xbf; }

// How many continuation bytes the emulator reads after a UTF-8 lead byte (the long forms
// included); 0 for any other byte.
int continuationsAfter(unsigned char c) {
    if (c >= 0xc0 && c <= 0xdf) return 1;
    if (c >= 0xe0 && c <= 0xef) return 2;
    if (c >= 0xf0 && c <= 0xf7) return 3;
    if (c >= 0xf8 && c <= 0xfb) return 4;
    if (c >= 0xfc && c <= 0xfd) return 5;
    return 0;
}

// The code point of a whole UTF-8 character of two to four bytes.
char32_t decodeUtf8(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    char32_t c = lead & (0x7f >> bytes.size());
    for (std::size_t i = 1; i < bytes.size(); ++i)
        c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3f);
    return c;
}

constexpr std::string_view replacementCharacter = "\xef\xbf\xbd";  // U+FFFD

// After ESC: the strings no terminal shows (DCS, SOS, PM, APC).
bool startsDroppedString(unsigned char c) { return c == 'P' || c == 'X' || c == '^' || c == '_'; }

}  // namespace

void ChildOutputFilter::pass(std::string_view bytes, std::string& out) {
    for (const char c : bytes) take(static_cast<unsigned char>(c), out);
}

void ChildOutputFilter::endParameter(std::string& out) {
    if (digitsHeld_) out += std::to_string(value_);
    digitsHeld_ = false;
    value_ = 0;
}

void ChildOutputFilter::take(unsigned char c, std::string& out) {
    if (c == nul || c == del) return;
    if (utf8Missing_ > 0 && !isContinuation(c)) {
        // A character cut short shows as one that is not known, where it was cut.
        out += replacementCharacter;
        afterWideText_ = true;
        lastTextIsGlyph_ = false;
        utf8Held_.clear();
        utf8Missing_ = 0;
    }
    // Any control ends the emulator's run of text.
    if (c < 0x20) afterWideText_ = false;
    if (c == can || c == sub) {
        state_ = State::Ground;
        escapeHeld_ = false;
        digitsHeld_ = false;
        value_ = 0;
        out += static_cast<char>(c);
        return;
    }
    if (escapeHeld_ && (state_ == State::Command || state_ == State::Dropped)) {
        if (c == stringTerminator) {
            if (state_ == State::Command) out += "\x1b\\";
            state_ = State::Ground;
            escapeHeld_ = false;
            return;
        }
        // Any other escape ends the string and is read as one of its own; a command the
        // emulator has begun is cancelled first.
        if (state_ == State::Command) out += static_cast<char>(can);
        state_ = State::Escape;
    }
    if (c == esc) {
        escapeHeld_ = true;
        // Inside a string the byte after it tells whether the string ends.
        if (state_ == State::Command || state_ == State::Dropped) return;
        // A sequence cut off by ESC is abandoned, and an ESC before it has no effect.
        state_ = State::Escape;
        digitsHeld_ = false;
        value_ = 0;
        return;
    }
    if (c < 0x20) {
        if (state_ == State::Dropped) {
            if (c == bel) state_ = State::Ground;
            return;
        }
        out += static_cast<char>(c);  // carried out; a sequence or string being read goes on
        if (state_ == State::Command && c == bel) state_ = State::Ground;
        return;
    }

    switch (state_) {
    case State::Ground: takeText(c, out); return;
    case State::Escape: takeEscape(c, out); return;
    case State::Parameters:
        if (marksAllowed_ && isPrivateMark(c)) {
            out += static_cast<char>(c);
            plain_ = false;
            return;
        }
        marksAllowed_ = false;
        if (c >= '0' && c <= '9') {
            if (!parameterDropped_) {
                digitsHeld_ = true;
                value_ = std::min(value_ * 10 + (c - '0'), maxParameterValue);
            }
            return;
        }
        if (c == ';' || c == ':') {
            if (parameterDropped_) return;
            endParameter(out);
            if (separators_ >= maxParameters - 1) {
                parameterDropped_ = true;
                return;
            }
            ++separators_;
            out += static_cast<char>(c);
            return;
        }
        if (!parameterDropped_) endParameter(out);
        state_ = State::Final;
        [[fallthrough]];
    case State::Final:
        // An intermediate waits for the final byte; anything else ends the sequence, a byte
        // that is no final one as an invalid sequence the emulator skips.
        if (isIntermediate(c)) {
            plain_ = false;
        } else {
            state_ = State::Ground;
            // REP repeats the last character at its width without a wrap: a wide one (or one
            // of no width) in the last column is written past the row, or repeats forever.
            // It goes on only after a code page glyph, which is one column wide; otherwise it
            // is cancelled.
            if (c == repeat && plain_ && !lastTextIsGlyph_) c = can;
        }
        out += static_cast<char>(c);
        return;
    case State::Command:
        if (stringLength_ < maxStringLength) {
            out += static_cast<char>(c);
            ++stringLength_;
        }
        return;
    case State::Dropped: return;
    }
}

// Text: a UTF-8 character goes on whole, once its last byte has come.
void ChildOutputFilter::takeText(unsigned char c, std::string& out) {
    if (utf8Missing_ > 0) {  // a continuation byte
        utf8Held_ += static_cast<char>(c);
        if (--utf8Missing_ > 0) return;
        // The C1 controls as characters (U+0080-U+009F) the emulator takes for text of width
        // -1, which moves its cursor off the screen: left out.
        const bool control = utf8Held_.size() == 2 && utf8Held_[0] == '\xc2' &&
                             static_cast<unsigned char>(utf8Held_[1]) <= 0x9f;
        if (!control) {
            out += utf8Held_;
            afterWideText_ = true;
            lastTextIsGlyph_ = cp437FromGlyph(decodeUtf8(utf8Held_)).has_value();
        }
        utf8Held_.clear();
        return;
    }
    if (const int missing = continuationsAfter(c); missing > 0) {
        utf8Held_.assign(1, static_cast<char>(c));
        utf8Missing_ = missing;
        return;
    }
    // The emulator reads a run of text in the character set of its first byte: ASCII after
    // other characters starts a run of its own (after a NUL, which it skips), so that the
    // line-drawing set applies to it wherever the reads were cut.
    if (c < 0x80 && afterWideText_) out += '\0';
    afterWideText_ = c >= 0x80;
    lastTextIsGlyph_ = c < 0x80;
    out += static_cast<char>(c);
}

// A byte of an escape sequence after ESC: the ESC, while still held, goes on with it.
void ChildOutputFilter::takeEscape(unsigned char c, std::string& out) {
    const auto passOn = [&](State next) {
        if (escapeHeld_) out += static_cast<char>(esc);
        escapeHeld_ = false;
        out += static_cast<char>(c);
        state_ = next;
    };
    if (isIntermediate(c)) {
        passOn(State::Escape);
    } else if (c == '[') {
        passOn(State::Parameters);
        marksAllowed_ = true;
        plain_ = true;  // the escape's own intermediates are not the sequence's
        separators_ = 0;
        parameterDropped_ = false;
        digitsHeld_ = false;
        value_ = 0;
    } else if (c == ']') {
        passOn(State::Command);
        stringLength_ = 0;
    } else if (startsDroppedString(c)) {
        // The emulator may be inside a sequence this ESC would have cut off, or have begun
        // the escape itself (after intermediates): cancelled, so that it reads what follows
        // the string as the filter does.
        out += static_cast<char>(can);
        escapeHeld_ = false;
        state_ = State::Dropped;
    } else if (isEscapeFinal(c)) {
        passOn(State::Ground);
    }
    // A byte past 0x7e: the emulator skips it and waits for the escape's end.
}

}  // namespace kestrova
