// setColours: TextScreen::setColor with the PC's colours named. The guide's rows and steps hold
// PcColour values and the screen takes the PC's numbers; this is the one place the guide turns
// the one into the other, beside the screen so that every folder of the guide sees it. A
// blinking foreground (16 to 31) is not used by the guide and not offered here.
#pragma once

#include <optional>

#include "runtime/text_screen.hpp"
#include "terminal/pc_colour.hpp"

namespace kestrova {

// A colour left out keeps the screen's current one, as with setColor.
inline void setColours(TextScreen& screen, std::optional<PcColour> foreground,
                       std::optional<PcColour> background = std::nullopt,
                       std::optional<PcColour> border = std::nullopt) {
    const auto number = [](std::optional<PcColour> colour) {
        return colour ? std::optional<int>(colourNumber(*colour)) : std::nullopt;
    };
    screen.setColor(number(foreground), number(background), number(border));
}

// Foreground, background and border black: a listing's full set-up, and a box menu leaving.
inline void setAllBlack(TextScreen& screen) {
    setColours(screen, PcColour::Black, PcColour::Black, PcColour::Black);
}

}  // namespace kestrova
