// EraseLooks: blank looks, the comparison of a shown cell with a target, and erase pens.
#include "terminal/erase_looks.hpp"

namespace kestrova {

EraseLooks::EraseLooks(const TerminalCapabilities& capabilities, const Renditions& renditions)
    : backColourErase_(capabilities.backColourErase),
      eraseTakesBlink_(capabilities.eraseTakesBlink) {
    for (std::size_t b = 0; b < blank_.size(); ++b) {
        blank_[b] = renditions.isBlank(static_cast<std::uint8_t>(b));
    }
}

// A blank shows only its background, which is the foreground in reverse video.
BlankLook EraseLooks::blankLook(const Pen& pen) const {
    BlankLook look = pen.reverse ? reverseLook | pen.foreground : pen.background;
    // The Linux console shows a blinking blank (its bright background), and erases in it.
    if (eraseTakesBlink_ && pen.blink) look |= blinkLook;
    return look;
}

// A blank shows only its background; but the cell under the cursor must be exact, foreground
// included: xterm and VTE draw the cursor in the foreground colour of the cell beneath it, so a
// blank repainted only for its background can leave a black cursor on a black screen.
bool EraseLooks::looksRight(const ShownCell& shown, const TargetCell& target, bool exact) const {
    if (shown.glyph == target.glyph && shown.pen == target.pen) return true;
    if (exact) return false;
    return isBlank(shown.glyph) && isBlank(target.glyph) &&
           blankLook(shown.pen) == blankLook(target.pen);
}

// Erases fill in the current background only on terminals with back-colour erase; elsewhere
// they are used only in the default colours. They never go out in reverse video, and on the
// Linux console (whose erases take the blink) only with blink off.
std::optional<Pen> EraseLooks::erasePen(const Pen& current, BlankLook look) const {
    if (look & reverseLook) return std::nullopt;
    if (look & blinkLook) return std::nullopt;
    const auto background = static_cast<std::uint8_t>(look & 0xFF);
    Pen pen = current;
    pen.reverse = false;
    if (eraseTakesBlink_) pen.blink = false;
    if (backColourErase_) {
        pen.background = background;
    } else {
        if (background != Pen::defaultColour) return std::nullopt;
        pen.foreground = Pen::defaultColour;
        pen.background = Pen::defaultColour;
    }
    return pen;
}

void EraseLooks::markErased(ShownScreen& screen, std::size_t first, std::size_t count) const {
    // What an erased cell's foreground becomes differs between terminals: not known.
    Pen erased;
    erased.foreground = Pen::unknownColour;
    erased.background = backColourErase_ ? screen.pen->background : Pen::defaultColour;
    for (std::size_t i = first; i < first + count; ++i) screen.cells[i] = ShownCell{' ', erased};
}

BlankLook EraseLooks::clearLook(const FrameTarget& frame) const {
    std::array<int, lookCount> blanks{};
    for (const TargetCell& cell : frame.cells) {
        if (isBlank(cell.glyph)) ++blanks[blankLook(cell.pen)];
    }
    BlankLook chosen = defaultLook;
    int most = 0;
    for (std::size_t look = 0; look < lookCount; ++look) {
        const auto candidate = static_cast<BlankLook>(look);
        if (blanks[look] > most && erasePen(Pen{}, candidate)) {
            chosen = candidate;
            most = blanks[look];
        }
    }
    return chosen;
}

}  // namespace kestrova
