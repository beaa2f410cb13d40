// Keyboard and Key: keys as the line editor and the key waits see them. From a terminal the
// backend decodes escape sequences into named keys; from a file or pipe every byte is one
// Key of kind Byte, and the editor's byte table gives it its meaning.
#pragma once

#include <cstdint>

namespace kestrova {

enum class KeyKind : std::uint8_t {
    Byte,  // a character or control byte, in `byte`
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    CtrlLeft,
    CtrlRight,
    CtrlHome,
    CtrlEnd,
    Escape,
    Tab,
    Break,     // Ctrl+C
    Function,  // F1-F12, the number in `byte`
    Alt,       // Alt with a letter, the letter in `byte`
    Other,     // a key that produces no byte (and has no meaning of its own)
    EndOfInput,
};

struct Key {
    KeyKind kind = KeyKind::Other;
    std::uint8_t byte = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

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
};

}  // namespace kestrova
