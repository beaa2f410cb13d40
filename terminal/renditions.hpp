// Renditions: what each attribute byte and each cell byte is on one terminal: the pen of the
// attribute's colours in the terminal's colour mode, and the bytes the cell byte's glyph is sent
// as (UTF-8, or the ASCII fallback). Tables made once from the capabilities; no control bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "terminal/pen.hpp"
#include "terminal/terminal_capabilities.hpp"

namespace kestrova {

class Renditions {
public:
    explicit Renditions(const TerminalCapabilities& capabilities);

    const Pen& pen(std::uint8_t attribute) const { return pen_[attribute]; }
    std::string_view glyph(std::uint8_t byte) const { return glyph_[byte]; }
    // The first byte whose glyph is the same: cells are told apart by it.
    std::uint8_t canonical(std::uint8_t byte) const { return canonical_[byte]; }
    // Whether the byte is sent as a blank, which shows nothing but its background.
    bool isBlank(std::uint8_t byte) const { return blank_[byte]; }

    // Without UTF-8: bytes 32-126 as themselves, every other byte as '?'.
    static char asciiGlyph(std::uint8_t byte);

private:
    std::array<Pen, 256> pen_{};
    std::array<std::string_view, 256> glyph_{};
    std::array<std::uint8_t, 256> canonical_{};
    std::array<bool, 256> blank_{};
};

}  // namespace kestrova
