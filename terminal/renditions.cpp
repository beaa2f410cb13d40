// Renditions: the pen of each attribute in each colour mode, and the glyph tables.
#include "terminal/renditions.hpp"

#include "terminal/cp437.hpp"
#include "terminal/pc_colour.hpp"

namespace kestrova {

namespace {

using Colours = TerminalCapabilities::Colours;

constexpr std::array<char, 256> asciiGlyphs = [] {
    std::array<char, 256> table{};
    for (std::size_t b = 0; b < 256; ++b) table[b] = (b >= 32 && b < 127) ? char(b) : '?';
    return table;
}();

// The pen an attribute byte is shown in on a terminal of these capabilities.
Pen penOf(std::uint8_t attribute, const TerminalCapabilities& capabilities) {
    const CellLook look = unpackAttribute(attribute);
    const bool bright = look.foreground >= 8;
    Pen pen;
    pen.blink = look.blink;
    switch (capabilities.colours) {
    case Colours::Monochrome:
        // Blocks of colour stay visible as blocks, bright text as bold.
        pen.reverse = look.background != colourNumber(PcColour::Black);
        pen.bold = bright;
        break;
    case Colours::Eight:
        pen.foreground = look.foreground & 0x07;
        pen.background = look.background;
        pen.bold = bright;
        break;
    case Colours::Sixteen:
    case Colours::Palette256:
        pen.foreground = look.foreground;
        pen.background = look.background;
        // The Linux console turns 90-97 into bold (its bright) of 30-37.
        pen.bold = capabilities.brightSetsBold && bright;
        break;
    case Colours::TrueColour:
        pen.foreground = look.foreground;
        pen.background = look.background;
        break;
    }
    return pen;
}

}  // namespace

char Renditions::asciiGlyph(std::uint8_t byte) { return asciiGlyphs[byte]; }

Renditions::Renditions(const TerminalCapabilities& capabilities) {
    for (std::size_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        pen_[b] = penOf(byte, capabilities);
        glyph_[b] = capabilities.utf8 ? cp437Glyph(byte) : std::string_view(&asciiGlyphs[b], 1);
    }
    for (std::size_t b = 0; b < 256; ++b) {
        std::size_t first = 0;
        while (glyph_[first] != glyph_[b]) ++first;
        canonical_[b] = static_cast<std::uint8_t>(first);
        blank_[b] = glyph_[b] == " ";
    }
}

}  // namespace kestrova
