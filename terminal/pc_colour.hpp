// The PC's sixteen text colours and the attribute byte of a cell that holds them: one packing and
// one unpacking for the whole program, and the one table between PC and ANSI colour numbers.
#pragma once

#include <array>
#include <cstdint>

namespace kestrova {

// The numbers are the PC's: 0-7 the dark colours, 8-15 their bright forms.
enum class PcColour : std::uint8_t {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    White,
    DarkGrey,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    BrightWhite,
};

constexpr int colourNumber(PcColour colour) { return static_cast<int>(colour); }

// The colour a background shows as: the attribute byte holds three bits of it, so a bright
// background shows as its dark form (Yellow, 14, as Brown, 6; BrightWhite as White).
constexpr PcColour shownBackground(PcColour colour) {
    return static_cast<PcColour>(colourNumber(colour) & 0x07);
}

// A cell's look unpacked from its attribute byte: bit 7 blink, bits 6-4 the background 0-7,
// bits 3-0 the foreground 0-15.
struct CellLook {
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool blink = false;
    friend bool operator==(const CellLook&, const CellLook&) = default;
};

constexpr std::uint8_t packAttribute(int foreground, int background, bool blink) {
    return static_cast<std::uint8_t>((blink ? 0x80 : 0) | ((background & 0x07) << 4) |
                                     (foreground & 0x0F));
}
constexpr std::uint8_t packAttribute(const CellLook& look) {
    return packAttribute(look.foreground, look.background, look.blink);
}
constexpr CellLook unpackAttribute(std::uint8_t attribute) {
    return CellLook{static_cast<std::uint8_t>(attribute & 0x0F),
                    static_cast<std::uint8_t>((attribute >> 4) & 0x07), (attribute & 0x80) != 0};
}

// PC colour 0-7 to ANSI colour 0-7 and back (the table is its own inverse): blue and red, cyan
// and brown change places.
inline constexpr std::array<std::uint8_t, 8> pcAnsiSwap{0, 4, 2, 6, 1, 5, 3, 7};
constexpr int ansiOfPc(int pc) { return pcAnsiSwap[pc & 7] + (pc & 8); }
constexpr int pcOfAnsi(int ansi) { return pcAnsiSwap[ansi & 7] + (ansi & 8); }

static_assert(unpackAttribute(packAttribute(14, 1, true)) == CellLook{14, 1, true});
static_assert(ansiOfPc(colourNumber(PcColour::Brown)) == 3 && pcOfAnsi(12) == 9);
static_assert(shownBackground(PcColour::Yellow) == PcColour::Brown &&
              shownBackground(PcColour::Brown) == PcColour::Brown);

}  // namespace kestrova
