// The PC character set (code page 437): the glyph every cell byte is shown as, and the byte a
// typed character stands for. Tables only; nothing here reads or writes a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrova {

// The Unicode code point of the byte's glyph. Bytes 0 and 32 are blanks; bytes 1-31 and 127
// are the PC's picture glyphs (1 is U+263A), never control characters.
char32_t cp437CodePoint(std::uint8_t byte);

// The byte's glyph as UTF-8: one single-width code point, never a control character.
std::string_view cp437Glyph(std::uint8_t byte);

// The byte a typed character gives: printable ASCII as itself, the glyphs of bytes 128-255 as
// those bytes. The glyphs of bytes 1-31 and 127 give nothing, so that typing an arrow glyph can
// never act as a control byte (27, the glyph of which is U+2190, would erase the line).
std::optional<std::uint8_t> cp437FromCodePoint(char32_t codePoint);

// The byte whose glyph a character shown on a screen is, the picture glyphs of bytes 1-31 and
// 127 included; nothing for a character that has no place in the code page.
std::optional<std::uint8_t> cp437FromGlyph(char32_t codePoint);

}  // namespace kestrova
