// Sgr: colour parameters in each colour mode, the reset form and the change form.
#include "terminal/sgr.hpp"

#include <array>

#include "terminal/pc_colour.hpp"

namespace kestrova {

namespace {

using Colours = TerminalCapabilities::Colours;

struct Rgb {
    int red, green, blue;
};
// The VGA text palette; colour 6 is brown (#AA5500), not dark yellow.
constexpr std::array<Rgb, 16> vgaPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};
// PC brown in the 256-colour palette: the ANSI yellow of xterm's defaults (#CDCD00) is not.
constexpr int brown256 = 130;

// SGR 30-37 and 90-97 set the foreground, 40-47 the background; 39 and 49 the default ones;
// 38 and 48 a colour of a palette (5) or of red, green and blue (2).
constexpr int firstForeground = 30, firstBrightForeground = 90, firstBackground = 40;

}  // namespace

Sgr::Sgr(const TerminalCapabilities& capabilities)
    : colours_(capabilities.colours),
      brightSetsBold_(capabilities.brightSetsBold && (capabilities.colours == Colours::Sixteen ||
                                                      capabilities.colours == Colours::Palette256)),
      attributeOffCodes_(capabilities.attributeOffCodes) {}

std::string Sgr::colour(std::uint8_t code, Layer layer) const {
    const bool foreground = layer == Layer::Foreground;
    if (code == Pen::defaultColour) return foreground ? "39" : "49";
    if (colours_ == Colours::TrueColour) {
        const Rgb& v = vgaPalette[code];
        return (foreground ? "38;2;" : "48;2;") + std::to_string(v.red) + ";" +
               std::to_string(v.green) + ";" + std::to_string(v.blue);
    }
    if (colours_ == Colours::Palette256 && code == colourNumber(PcColour::Brown)) {
        return (foreground ? "38;5;" : "48;5;") + std::to_string(brown256);
    }
    const int ansi = ansiOfPc(code);
    if (!foreground) return std::to_string(firstBackground + ansi);
    return std::to_string(ansi < 8 ? firstForeground + ansi : firstBrightForeground + ansi - 8);
}

bool Sgr::setsBold(std::uint8_t foreground) const {
    return brightSetsBold_ && foreground != Pen::defaultColour && foreground >= 8;
}

std::string Sgr::resetForm(const Pen& to) const {
    std::string reset = "0";
    if (to.foreground != Pen::defaultColour)
        (reset += ';') += colour(to.foreground, Layer::Foreground);
    if (to.background != Pen::defaultColour)
        (reset += ';') += colour(to.background, Layer::Background);
    if (to.bold && !setsBold(to.foreground)) reset += ";1";
    if (to.blink) reset += ";5";
    if (to.reverse) reset += ";7";
    return "\x1b[" + (reset == "0" ? std::string() : reset) + "m";
}

std::optional<std::string> Sgr::changeForm(const Pen& from, const Pen& to) const {
    std::string change;
    auto add = [&](const std::string& parameter) {
        if (!change.empty()) change += ';';
        change += parameter;
    };
    bool bold = from.bold;
    if (from.foreground != to.foreground) {
        add(colour(to.foreground, Layer::Foreground));
        bold = bold || setsBold(to.foreground);
    }
    if (from.background != to.background) add(colour(to.background, Layer::Background));
    // Each attribute on, or off by its own code: 22 bold, 25 blink, 27 reverse.
    const struct {
        bool now, wanted;
        const char* on;
        const char* off;
    } attributes[] = {{bold, to.bold, "1", "22"},
                      {from.blink, to.blink, "5", "25"},
                      {from.reverse, to.reverse, "7", "27"}};
    for (const auto& a : attributes) {
        if (a.now == a.wanted) continue;
        if (!a.wanted && !attributeOffCodes_) return std::nullopt;
        add(a.wanted ? a.on : a.off);
    }
    return "\x1b[" + change + "m";
}

std::string Sgr::change(const std::optional<Pen>& from, const Pen& to) const {
    if (from && *from == to) return {};
    std::string reset = resetForm(to);
    if (!from) return reset;
    std::optional<std::string> change = changeForm(*from, to);
    return change && change->size() <= reset.size() ? std::move(*change) : reset;
}

void Sgr::apply(std::optional<Pen>& current, const Pen& to, std::string& out) const {
    out += change(current, to);
    current = to;
}

}  // namespace kestrova
