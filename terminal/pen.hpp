// Pen: the rendition a terminal writes a cell in, as the frame encoder knows it: two colour codes
// of the terminal's colour mode and three attributes. A plain value; it knows no bytes.
#pragma once

#include <cstdint>

namespace kestrova {

struct Pen {
    // A colour code is 0-15 in the terminal's colour mode, or one of these two.
    static constexpr std::uint8_t defaultColour = 0xFF;  // the terminal's own colour
    static constexpr std::uint8_t unknownColour = 0xFE;  // an erased cell's foreground

    std::uint8_t foreground = defaultColour;
    std::uint8_t background = defaultColour;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    friend bool operator==(const Pen&, const Pen&) = default;
};

}  // namespace kestrova
