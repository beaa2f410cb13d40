// Sgr: the Select Graphic Rendition sequences that take a terminal from one pen to another, in
// the terminal's colour mode: the change alone, or the reset form where that is shorter or where
// an attribute must go off on a terminal without the codes for that. Bytes only; it writes
// nothing.
#pragma once

#include <optional>
#include <string>

#include "terminal/pen.hpp"
#include "terminal/terminal_capabilities.hpp"

namespace kestrova {

class Sgr {
public:
    explicit Sgr(const TerminalCapabilities& capabilities);

    // The shortest sequence from the pen in use (nothing: not known) to `to`; empty where they
    // are the same.
    std::string change(const std::optional<Pen>& from, const Pen& to) const;
    // Appends the change to `out`, and `current` becomes `to`.
    void apply(std::optional<Pen>& current, const Pen& to, std::string& out) const;

private:
    enum class Layer { Foreground, Background };
    std::string colour(std::uint8_t code, Layer layer) const;
    bool setsBold(std::uint8_t foreground) const;
    // 0 and only the parts of `to` that are not the default.
    std::string resetForm(const Pen& to) const;
    // The parts that differ; nothing where an attribute must go off and this terminal can only
    // reset.
    std::optional<std::string> changeForm(const Pen& from, const Pen& to) const;

    TerminalCapabilities::Colours colours_;
    bool brightSetsBold_;     // a bright foreground also sets bold (the Linux console)
    bool attributeOffCodes_;  // SGR 22, 25 and 27
};

}  // namespace kestrova
