// Keyboard: where the line editor and the key waits take their keys from. The only
// implementations are the POSIX backend (platform/posix_console.*) and the scripted keyboard of
// the tests.
#pragma once

#include "terminal/key.hpp"

namespace kestrova {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Blocks until one key is there. At the end of the input it returns EndOfInput, every
    // time it is asked again.
    virtual Key nextKey() = 0;
    // Drops every key already typed and not yet taken.
    virtual void discardPending() = 0;
    // Whether nextKey() would return at once with a key already typed (a paste, typed-ahead
    // keys). The frame before a key is only sent when the program is about to wait.
    virtual bool keyPending() { return false; }
    // Whether the keys are read for a typed line, where Ctrl+C is the program's Break; in any
    // other wait it is a key like the others, except where the keyboard cannot show what it
    // answers (see PosixConsole).
    virtual void readingLine(bool reading) { static_cast<void>(reading); }
};

// Keys are read for a typed line while it lives.
class LineRead {
public:
    explicit LineRead(Keyboard& keyboard) : keyboard_(keyboard) { keyboard_.readingLine(true); }
    ~LineRead() { keyboard_.readingLine(false); }
    LineRead(const LineRead&) = delete;
    LineRead& operator=(const LineRead&) = delete;

private:
    Keyboard& keyboard_;
};

}  // namespace kestrova
