// ChildOutputFilter: a byte at a time, in the emulator's own reading of escape sequences (an
// ESC starts one anywhere; CAN and SUB cancel one; C0 controls inside one are carried out and
// it goes on), with what it cannot take left out.
#include "terminal/child_output_filter.hpp"

#include <algorithm>

#include "terminal/ascii.hpp"
#include "terminal/control_sequences.hpp"
#include "terminal/cp437.hpp"
#include "terminal/utf8.hpp"

namespace kestrova {

namespace {

constexpr unsigned char nul = 0x00;
constexpr unsigned char del = 0x7f;
constexpr unsigned char repeat = 'b';                // REP, the final byte
constexpr unsigned char controlSequenceStart = '[';  // after ESC

bool isC0Control(unsigned char c) { return c < 0x20; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2f; }
bool isPrivateMark(unsigned char c) { return c >= 0x3c && c <= 0x3f; }
bool isEscapeFinal(unsigned char c) { return c >= 0x30 && c <= 0x7e; }
bool isParameterSeparator(unsigned char c) { return c == ';' || c == ':'; }

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xbf; }

// The emulator's own reading of UTF-8, which is no codec: after a lead byte it reads this many
// continuation bytes whatever they encode, the long forms of five and six bytes included. The
// filter holds a character until the emulator would have read it whole, so that no write ends
// inside one. The most it reads:
constexpr int maxContinuations = 5;

// How many continuation bytes the emulator reads after a UTF-8 lead byte (the long forms
// included); 0 for any other byte.
int emulatorContinuationsAfter(unsigned char c) {
    if (c >= 0xc0 && c <= 0xdf) return 1;
    if (c >= 0xe0 && c <= 0xef) return 2;
    if (c >= 0xf0 && c <= 0xf7) return 3;
    if (c >= 0xf8 && c <= 0xfb) return 4;
    if (c >= 0xfc && c <= 0xfd) return maxContinuations;
    return 0;
}

// What the emulator shows for a character that is none.
constexpr utf8::Encoded replacementBytes = utf8::encode(utf8::replacementCharacter);

// The C1 controls, which the emulator takes for text of width -1 when they come as characters:
// its cursor would move back, off the screen.
bool isC1Control(char32_t c) { return c >= 0x80 && c <= 0x9f; }

// The character the emulator shows for the bytes it read as one: what they encode, or U+FFFD
// where that is no character (an overlong or long form, a surrogate).
char32_t characterShown(std::string_view bytes) {
    const utf8::Step step = utf8::first(bytes);
    return step.status == utf8::Status::Complete && step.length == bytes.size()
               ? step.codePoint
               : utf8::replacementCharacter;
}

// After ESC: the strings no terminal shows (DCS, SOS, PM, APC).
bool startsDroppedString(unsigned char c) {
    return c == sequences::deviceControlString || c == sequences::startOfString ||
           c == sequences::privacyMessage || c == sequences::applicationProgramCommand;
}

}  // namespace

void ChildOutputFilter::pass(std::string_view bytes, std::string& out) {
    for (const char c : bytes) take(static_cast<unsigned char>(c), out);
}

// The filter's output never ends on an ESC, nor inside a character; a continuation byte after
// more than maxContinuations is a lone one.
std::size_t ChildOutputFilter::safeCut(std::string_view passed, std::size_t most) {
    if (passed.size() <= most) return passed.size();
    std::size_t length = most;
    if (passed[length - 1] == sequences::escape) ++length;
    for (int i = 0; i < maxContinuations && length < passed.size(); ++i) {
        if (!isContinuation(static_cast<unsigned char>(passed[length]))) break;
        ++length;
    }
    return length;
}

// The bytes that act alike in every state come first; the rest is the state's.
void ChildOutputFilter::take(unsigned char c, std::string& out) {
    if (c == nul || c == del) return;  // the emulator ignores them
    if (state_ == State::Character && !isContinuation(c)) replaceCutCharacter(out);
    if (isC0Control(c)) afterWideText_ = false;  // any control ends the emulator's run of text
    if (c == sequences::cancel || c == sequences::substitute) {
        cancel(c, out);
        return;
    }
    if (escapeHeld_ && inString()) {
        if (c == sequences::stringTerminatorFinal) {
            endString(out);
            return;
        }
        leaveString(out);
    }
    if (c == sequences::escape) {
        holdEscape();
        return;
    }
    if (isC0Control(c)) {
        takeControl(c, out);
        return;
    }
    takeInState(c, out);
}

// CAN and SUB: whatever sequence or string is being read is abandoned, here as in the emulator.
void ChildOutputFilter::cancel(unsigned char c, std::string& out) {
    state_ = State::Ground;
    escapeHeld_ = false;
    out += static_cast<char>(c);
}

void ChildOutputFilter::holdEscape() {
    escapeHeld_ = true;
    // Inside a string the byte after it tells whether the string ends.
    if (inString()) return;
    // A sequence cut off by ESC is abandoned, and an ESC before it has no effect.
    state_ = State::Escape;
}

// The string terminator after the ESC held: a command goes on with it, a dropped string ends.
void ChildOutputFilter::endString(std::string& out) {
    if (state_ == State::Command) out += "\x1b\\";
    state_ = State::Ground;
    escapeHeld_ = false;
}

// An escape other than the string terminator ends the string and is read as one of its own; a
// command the emulator has begun is cancelled first.
void ChildOutputFilter::leaveString(std::string& out) {
    if (state_ == State::Command) out += sequences::cancel;
    state_ = State::Escape;
}

// A C0 control is carried out, and a sequence or string being read goes on; BEL ends an
// operating system command. A dropped string drops its controls too, and ends at BEL.
void ChildOutputFilter::takeControl(unsigned char c, std::string& out) {
    if (state_ == State::Dropped) {
        if (c == sequences::bell) state_ = State::Ground;
        return;
    }
    out += static_cast<char>(c);
    if (state_ == State::Command && c == sequences::bell) state_ = State::Ground;
}

// A character cut short shows as one that is not known, where it was cut.
void ChildOutputFilter::replaceCutCharacter(std::string& out) {
    out += replacementBytes.view();
    afterWideText_ = true;
    lastCharacter_ = utf8::replacementCharacter;
    character_.clear();
    continuationsMissing_ = 0;
    state_ = State::Ground;
}

void ChildOutputFilter::takeInState(unsigned char c, std::string& out) {
    switch (state_) {
    case State::Ground: takeText(c, out); return;
    case State::Character: takeContinuation(c, out); return;
    case State::Escape: takeEscape(c, out); return;
    case State::Parameters: takeParameter(c, out); return;
    case State::Final: takeFinal(c, out); return;
    case State::Command: takeCommandText(c, out); return;
    case State::Dropped: return;
    }
}

// Text: a UTF-8 lead byte starts a character, held until its last byte has come; any other
// byte goes on at once.
void ChildOutputFilter::takeText(unsigned char c, std::string& out) {
    if (const int missing = emulatorContinuationsAfter(c); missing > 0) {
        character_.assign(1, static_cast<char>(c));
        continuationsMissing_ = missing;
        state_ = State::Character;
        return;
    }
    // The emulator reads a run of text in the character set of its first byte: ASCII after
    // other characters starts a run of its own (after a NUL, which it skips), so that the
    // line-drawing set applies to it wherever the reads were cut.
    if (c < 0x80 && afterWideText_) out += '\0';
    afterWideText_ = c >= 0x80;
    // A byte past ASCII that starts no character is one the emulator shows as not known.
    lastCharacter_ = c < 0x80 ? char32_t{c} : utf8::replacementCharacter;
    out += static_cast<char>(c);
}

// A continuation byte of the character being read; the whole character goes on with its last.
void ChildOutputFilter::takeContinuation(unsigned char c, std::string& out) {
    character_ += static_cast<char>(c);
    if (--continuationsMissing_ > 0) return;
    state_ = State::Ground;
    const char32_t c32 = characterShown(character_);
    // A C1 control is left out, and so is a character of no width (a combining mark): the
    // emulator puts one over the character before it only where both come in one write, and
    // writes it over the next cell, or past the row's end, otherwise; the code page has no
    // glyph for it, and the character before it shows as it was.
    if (!isC1Control(c32) && !widths_.takesNoColumn(c32)) {
        out += character_;
        afterWideText_ = true;
        lastCharacter_ = c32;
    }
    character_.clear();
}

// A byte of an escape sequence after ESC: the ESC, while still held, goes on with it.
void ChildOutputFilter::takeEscape(unsigned char c, std::string& out) {
    if (isIntermediate(c)) {
        passEscape(c, State::Escape, out);
    } else if (c == controlSequenceStart) {
        startSequence(c, out);
    } else if (c == sequences::operatingSystemCommand) {
        passEscape(c, State::Command, out);
        stringLength_ = 0;
    } else if (startsDroppedString(c)) {
        startDroppedString(out);
    } else if (isEscapeFinal(c)) {
        passEscape(c, State::Ground, out);
    }
    // A byte past 0x7e: the emulator skips it and waits for the escape's end.
}

void ChildOutputFilter::passEscape(unsigned char c, State next, std::string& out) {
    if (escapeHeld_) out += sequences::escape;
    escapeHeld_ = false;
    out += static_cast<char>(c);
    state_ = next;
}

void ChildOutputFilter::startSequence(unsigned char c, std::string& out) {
    passEscape(c, State::Parameters, out);
    sequence_ = Sequence{};  // the escape's own intermediates are not the sequence's
}

// The emulator may be inside a sequence this ESC would have cut off, or have begun the escape
// itself (after intermediates): cancelled, so that it reads what follows the string as the
// filter does.
void ChildOutputFilter::startDroppedString(std::string& out) {
    out += sequences::cancel;
    escapeHeld_ = false;
    state_ = State::Dropped;
}

// Private marks go on as they come, each parameter once it ends; any other byte ends the
// parameters.
void ChildOutputFilter::takeParameter(unsigned char c, std::string& out) {
    if (sequence_.marksAllowed && isPrivateMark(c)) {
        out += static_cast<char>(c);
        sequence_.plain = false;
        return;
    }
    sequence_.marksAllowed = false;
    if (ascii::isDigit(static_cast<char>(c))) {
        takeDigit(c);
    } else if (isParameterSeparator(c)) {
        takeSeparator(c, out);
    } else {
        endParameter(out);
        state_ = State::Final;
        takeFinal(c, out);
    }
}

void ChildOutputFilter::takeDigit(unsigned char c) {
    if (sequence_.dropping) return;
    sequence_.digitsHeld = true;
    sequence_.value = std::min(sequence_.value * 10 + (c - '0'), maxParameterValue);
}

// A separator ends a parameter; the one that would begin parameter maxParameters + 1 starts
// dropping the rest.
void ChildOutputFilter::takeSeparator(unsigned char c, std::string& out) {
    if (sequence_.dropping) return;
    endParameter(out);
    if (sequence_.separators >= maxParameters - 1) {
        sequence_.dropping = true;
        return;
    }
    ++sequence_.separators;
    out += static_cast<char>(c);
}

void ChildOutputFilter::endParameter(std::string& out) {
    if (sequence_.digitsHeld) out += std::to_string(sequence_.value);
    sequence_.digitsHeld = false;
    sequence_.value = 0;
}

// An intermediate waits for the final byte; anything else ends the sequence, a byte that is no
// final one as an invalid sequence the emulator skips.
void ChildOutputFilter::takeFinal(unsigned char c, std::string& out) {
    if (isIntermediate(c)) {
        sequence_.plain = false;
    } else {
        state_ = State::Ground;
        // REP repeats the last character at its width without a wrap: a wide one (or one of
        // no width) in the last column is written past the row, or repeats forever. It goes
        // on only after a code page glyph, which is one column wide; otherwise it is
        // cancelled.
        if (c == repeat && sequence_.plain && !cp437FromGlyph(lastCharacter_))
            c = sequences::cancel;
    }
    out += static_cast<char>(c);
}

// An operating system command's text goes on up to maxStringLength bytes; the rest is dropped.
void ChildOutputFilter::takeCommandText(unsigned char c, std::string& out) {
    if (stringLength_ >= maxStringLength) return;
    out += static_cast<char>(c);
    ++stringLength_;
}

}  // namespace kestrova
