// ControlByte: the control bytes that stand for a key, and which key, side by side for the two
// sources of bytes. Only a table; it reads nothing and decides nothing else.
#pragma once

#include <cstdint>

#include "terminal/key.hpp"

namespace kestrova {

// A byte that is a key of its own rather than a typed character, and the key it is:
// - fromTerminal: what the byte means when a terminal sends it for a key press (the key
//   decoder's reading);
// - fromRedirectedInput: what it means in input redirected from a file or a pipe, where each
//   byte is one key press of a PC keyboard (the line editor's reading of Byte keys).
//
// Bytes 8 and 127 are why there are two columns. A terminal sends 127 for its Backspace key
// (xterm, VTE, tmux, rxvt, the Linux console) and 8 where it is set to send ^H (PuTTY's option,
// some xterm settings); its Del key is a sequence (ESC [ 3 ~), never a byte. So from a terminal
// both bytes are Backspace. A PC keyboard gives Backspace as 8 and Del as 127, so in redirected
// input 8 deletes left of the cursor and 127 deletes the byte under it.
struct ControlByte {
    std::uint8_t byte;
    KeyKind fromTerminal;
    KeyKind fromRedirectedInput;
};

inline constexpr std::uint8_t ctrlCByte = 3;
inline constexpr std::uint8_t backspaceByte = 8;
inline constexpr std::uint8_t tabByte = 9;
inline constexpr std::uint8_t carriageReturnByte = 13;
inline constexpr std::uint8_t deleteByte = 127;

inline constexpr ControlByte controlBytes[] = {
    // Ctrl+C: the terminal's ISIG is off, so it arrives as a byte.
    {ctrlCByte, KeyKind::Break, KeyKind::Break},
    {backspaceByte, KeyKind::Backspace, KeyKind::Backspace},
    {tabByte, KeyKind::Tab, KeyKind::Tab},
    // The terminal's ICRNL is off, so Enter stays CR (and a line feed stays byte 10).
    {carriageReturnByte, KeyKind::Enter, KeyKind::Enter},
    {deleteByte, KeyKind::Backspace, KeyKind::Delete},
};

}  // namespace kestrova
