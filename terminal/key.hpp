// Key: a key as the line editor and the key waits see it. From a terminal the key decoder turns
// escape sequences into named keys; from a file or pipe every byte is one Key of kind Byte, and
// the editor's byte table gives it its meaning.
#pragma once

#include <cstddef>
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
    // Nothing after EndOfInput: it is the last kind, and tables by kind are keyKindCount long.
};

// How many kinds there are. Tables indexed by kind are this long, and a kind read from outside
// (a hand-off's keys) is one of ours when it is below it.
inline constexpr std::size_t keyKindCount = static_cast<std::size_t>(KeyKind::EndOfInput) + 1;

struct Key {
    KeyKind kind = KeyKind::Other;
    std::uint8_t byte = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace kestrova
