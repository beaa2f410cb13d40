// ChildOutputFilter: what a key wait's child writes, made safe for the terminal emulator before
// the emulator reads it. The emulator (libvterm 0.1.4) writes a control sequence's parameters
// past its fixed array, answers a status request through a format that takes a number for a
// string, overruns its UTF-8 buffer when a run of text starts inside a character, and moves its
// cursor off the screen or past a row's end for some characters; a child that writes such
// bytes would crash or freeze the program. The filter passes everything else unchanged:
//  - a control sequence keeps its first maxParameters parameters, each at most
//    maxParameterValue; the rest are dropped;
//  - an operating system command keeps the first maxStringLength bytes of its text;
//  - device control, application program command, privacy message and start of string strings
//    are dropped whole (no terminal shows them; the emulator would print some as text);
//  - an escape, in a string or not, goes to the emulator in the same write as the byte after
//    it, so a terminator is never cut; an escape inside an operating system command that does
//    not end it cancels the command first;
//  - a UTF-8 character goes on whole; one cut short by another byte is passed on as U+FFFD,
//    before that byte; the C1 controls written as characters (of width -1 to the emulator)
//    are left out, and so are the characters of no width (combining marks), which the
//    emulator takes differently where a write starts with one;
//  - a repeat (REP) goes on only after a code page glyph, which is one column wide: the
//    emulator writes a wide character repeated into the last column past the row's end, and
//    repeats a character of no width forever;
//  - ASCII after other text starts a run of text of its own (after a NUL, which the emulator
//    skips): the emulator reads a run in the character set its first byte calls for;
//  - NUL and DEL, which the emulator ignores, are dropped.
// It keeps its state between writes: a sequence may be cut anywhere by the reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

// What the filter asks of the emulator it feeds.
class EmulatorWidths {
public:
    virtual ~EmulatorWidths() = default;
    // Whether the emulator gives a character no column (a combining mark).
    virtual bool takesNoColumn(char32_t c) = 0;
};

class ChildOutputFilter {
public:
    explicit ChildOutputFilter(EmulatorWidths& widths) : widths_(widths) {}

    static constexpr int maxParameters = 16;
    static constexpr long maxParameterValue = 65535;
    static constexpr std::size_t maxStringLength = 512;

    // Appends to `out` what of `bytes` the emulator may read now.
    void pass(std::string_view bytes, std::string& out);
    // Where a write to the emulator of at most about `most` bytes of what was passed may end:
    // as the filter's own writes do, never between an ESC and the byte after it, nor inside a
    // UTF-8 character.
    static std::size_t safeCut(std::string_view passed, std::size_t most);

private:
    enum class State {
        Ground,      // text
        Character,   // a UTF-8 character whose last bytes have not come yet
        Escape,      // after ESC (and its intermediates)
        Parameters,  // a control sequence's private marks and parameters
        Final,       // its intermediates, until the final byte
        Command,     // an operating system command's text, passed on
        Dropped,     // a string that is dropped whole
    };

    // The control sequence being read: how much of it has been passed on.
    struct Sequence {
        bool marksAllowed = true;  // private marks come before the first parameter
        bool plain = true;         // no private mark and no intermediate so far
        int separators = 0;        // passed on
        bool dropping = false;     // past maxParameters: the rest of the parameters go
        bool digitsHeld = false;   // the parameter being read, passed on when it ends
        long value = 0;
    };

    void take(unsigned char c, std::string& out);
    // The bytes that act alike in every state.
    void cancel(unsigned char c, std::string& out);
    void holdEscape();
    void endString(std::string& out);
    void leaveString(std::string& out);
    void takeControl(unsigned char c, std::string& out);
    void replaceCutCharacter(std::string& out);
    // The other bytes, one function for each state.
    void takeInState(unsigned char c, std::string& out);
    void takeText(unsigned char c, std::string& out);
    void takeContinuation(unsigned char c, std::string& out);
    void takeEscape(unsigned char c, std::string& out);
    void takeParameter(unsigned char c, std::string& out);
    void takeFinal(unsigned char c, std::string& out);
    void takeCommandText(unsigned char c, std::string& out);
    // The steps they share.
    void passEscape(unsigned char c, State next, std::string& out);
    void startSequence(unsigned char c, std::string& out);
    void startDroppedString(std::string& out);
    void takeDigit(unsigned char c);
    void takeSeparator(unsigned char c, std::string& out);
    void endParameter(std::string& out);
    bool inString() const { return state_ == State::Command || state_ == State::Dropped; }

    EmulatorWidths& widths_;
    State state_ = State::Ground;
    bool escapeHeld_ = false;  // an ESC read and not yet passed on
    Sequence sequence_;
    std::size_t stringLength_ = 0;  // of the operating system command's text passed on
    std::string character_;         // the UTF-8 character being read
    int continuationsMissing_ = 0;
    bool afterWideText_ = false;  // the text passed on last was not ASCII
    // The last character passed on, which a repeat repeats (U+FFFD for a byte that is none).
    // The emulator starts with the program's picture drawn, which ends with a code page glyph.
    char32_t lastCharacter_ = U' ';
};

}  // namespace kestrova
