// EraseLooks: what a blank shows of its pen (its look), whether a cell as the terminal shows it
// looks like the one a frame asks for, and the pen an erase needs to leave blanks of a look on
// this terminal. Decides; writes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "terminal/frame_target.hpp"
#include "terminal/pen.hpp"
#include "terminal/renditions.hpp"
#include "terminal/shown_screen.hpp"
#include "terminal/terminal_capabilities.hpp"

namespace kestrova {

// A blank's look: its background colour code, or its foreground with reverseLook in reverse
// video, with blinkLook where its blink shows (the Linux console).
using BlankLook = std::uint16_t;

class EraseLooks {
public:
    static constexpr BlankLook reverseLook = 0x100;
    static constexpr BlankLook blinkLook = 0x200;
    static constexpr BlankLook defaultLook = Pen::defaultColour;
    static constexpr std::size_t lookCount = (reverseLook | blinkLook | 0xFF) + 1;  // every look

    EraseLooks(const TerminalCapabilities& capabilities, const Renditions& renditions);

    bool isBlank(std::uint8_t glyph) const { return blank_[glyph]; }
    BlankLook blankLook(const Pen& pen) const;
    // Whether the cell as shown looks like the target: the same glyph and pen, or for cells not
    // `exact` two blanks of the same look.
    bool looksRight(const ShownCell& shown, const TargetCell& target, bool exact) const;
    // The pen an erase needs to leave blanks of the look, starting from the pen in use, or
    // nothing when this terminal cannot erase in that look.
    std::optional<Pen> erasePen(const Pen& current, BlankLook look) const;
    // The cells an erase in the pen in use has blanked, from `first` on.
    void markErased(ShownScreen& screen, std::size_t first, std::size_t count) const;
    // The look a clear of the whole screen is made in: that of most of the frame's blanks, among
    // the looks an erase can make.
    BlankLook clearLook(const FrameTarget& frame) const;

private:
    std::array<bool, 256> blank_{};
    bool backColourErase_;
    bool eraseTakesBlink_;
};

}  // namespace kestrova
