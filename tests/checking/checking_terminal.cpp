// CheckingTerminal: libvterm's screen, and the look every attribute byte must have in each
// colour mode, written out here on their own rather than taken from the encoder.
#include "tests/checking/checking_terminal.hpp"

#include <vterm.h>

#include <array>
#include <sstream>

#include "terminal/cp437.hpp"

namespace kestrova::testing {

namespace {

using Colours = TerminalCapabilities::Colours;

constexpr std::array<int, 8> ansiOfPc{0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<std::array<int, 3>, 16> vga{{{0, 0, 0},
                                                  {0, 0, 170},
                                                  {0, 170, 0},
                                                  {0, 170, 170},
                                                  {170, 0, 0},
                                                  {170, 0, 170},
                                                  {170, 85, 0},
                                                  {170, 170, 170},
                                                  {85, 85, 85},
                                                  {85, 85, 255},
                                                  {85, 255, 85},
                                                  {85, 255, 255},
                                                  {255, 85, 85},
                                                  {255, 85, 255},
                                                  {255, 255, 85},
                                                  {255, 255, 255}}};

// A colour as the emulator holds it: -1 the default, 0-255 a palette index, or 0x1RRGGBB.
int colourOf(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return -1;
    }
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return 0x1000000 | colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue;
}

struct Look {
    char32_t glyph = U' ';
    int foreground = -1, background = -1;
    bool bold = false, blink = false, reverse = false;
};

Look expectedLook(const TerminalCapabilities& capabilities, const Cell& cell) {
    Look look;
    look.glyph = capabilities.utf8                                ? cp437CodePoint(cell.character)
                 : (cell.character >= 32 && cell.character < 127) ? cell.character
                                                                  : U'?';
    const int fg = cell.attribute & 0x0F, bg = (cell.attribute >> 4) & 0x07;
    look.blink = (cell.attribute & 0x80) != 0;
    auto rgb = [](int pc) { return 0x1000000 | vga[pc][0] << 16 | vga[pc][1] << 8 | vga[pc][2]; };
    switch (capabilities.colours) {
    case Colours::Monochrome:
        look.reverse = bg != 0;
        look.bold = fg >= 8;
        break;
    case Colours::Eight:
        look.foreground = ansiOfPc[fg & 7];
        look.background = ansiOfPc[bg];
        look.bold = fg >= 8;
        break;
    case Colours::Sixteen:
    case Colours::Palette256:
        look.foreground = ansiOfPc[fg & 7] + (fg >= 8 ? 8 : 0);
        look.background = ansiOfPc[bg];
        if (capabilities.colours == Colours::Palette256) {
            if (fg == 6) look.foreground = 130;  // brown, not the ANSI yellow
            if (bg == 6) look.background = 130;
        }
        break;
    case Colours::TrueColour:
        look.foreground = rgb(fg);
        look.background = rgb(bg);
        break;
    }
    return look;
}

// Bold is part of the look where it stands for the bright colours; elsewhere only the Linux
// console sets it (as a side effect of 90-97), which the emulator does not copy.
bool boldShows(const TerminalCapabilities& capabilities) {
    return capabilities.colours == Colours::Monochrome || capabilities.colours == Colours::Eight;
}

int onUnknownControl(unsigned char, void* user) {
    ++*static_cast<int*>(user);
    return 1;
}
int onUnknownEscape(const char*, size_t, void* user) {
    ++*static_cast<int*>(user);
    return 1;
}
int onUnknownCsi(const char*, const long[], int, const char*, char, void* user) {
    ++*static_cast<int*>(user);
    return 1;
}

}  // namespace

struct CheckingTerminal::Emulator {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermParserCallbacks fallbacks{};
    int unknown = 0;
};

CheckingTerminal::CheckingTerminal(const TerminalCapabilities& capabilities)
    : emulator_(std::make_unique<Emulator>()), capabilities_(capabilities) {
    emulator_->vt = vterm_new(screenRows, screenColumns);
    vterm_set_utf8(emulator_->vt, capabilities.utf8 ? 1 : 0);
    emulator_->screen = vterm_obtain_screen(emulator_->vt);
    vterm_screen_enable_altscreen(emulator_->screen, 0);
    vterm_screen_reset(emulator_->screen, 1);
    emulator_->fallbacks.control = onUnknownControl;
    emulator_->fallbacks.escape = onUnknownEscape;
    emulator_->fallbacks.csi = onUnknownCsi;
    vterm_screen_set_unrecognised_fallbacks(emulator_->screen, &emulator_->fallbacks,
                                            &emulator_->unknown);
    // Start from a screen that is not blank, as a terminal left by a shell is.
    play("\x1b[41;33;5mleft over from before\x1b[7;3H\x1b[?7h");
}

CheckingTerminal::~CheckingTerminal() { vterm_free(emulator_->vt); }

void CheckingTerminal::play(std::string_view bytes) {
    vterm_input_write(emulator_->vt, bytes.data(), bytes.size());
}

Position CheckingTerminal::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(emulator_->vt), &pos);
    return Position{pos.row + 1, pos.col + 1};
}

char32_t CheckingTerminal::glyphAt(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(emulator_->screen, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0] == 0 ? U' ' : cell.chars[0];
}

int CheckingTerminal::unrecognised() const { return emulator_->unknown; }

std::string CheckingTerminal::differences(const CellGrid& grid) const {
    std::ostringstream out;
    int count = 0;
    const Position cursorCell{grid.cursor.row, std::min(grid.cursor.column, screenColumns)};
    const bool bold = boldShows(capabilities_);
    for (int row = 1; row <= screenRows && count < 5; ++row) {
        for (int column = 1; column <= screenColumns && count < 5; ++column) {
            const Look want = expectedLook(capabilities_, grid.at(row, column));
            VTermScreenCell cell;
            vterm_screen_get_cell(emulator_->screen, VTermPos{row - 1, column - 1}, &cell);
            Look got;
            got.glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
            got.foreground = colourOf(cell.fg, true);
            got.background = colourOf(cell.bg, false);
            got.bold = cell.attrs.bold;
            got.blink = cell.attrs.blink;
            got.reverse = cell.attrs.reverse;
            const bool underCursor = Position{row, column} == cursorCell;
            bool same;
            if (want.glyph == U' ' && got.glyph == U' ' && !underCursor) {
                same = (want.reverse ? want.foreground : want.background) ==
                       (got.reverse ? got.foreground : got.background);
                if (capabilities_.eraseTakesBlink) same = same && want.blink == got.blink;
            } else {
                same = want.glyph == got.glyph && want.foreground == got.foreground &&
                       want.background == got.background && want.blink == got.blink &&
                       want.reverse == got.reverse && (!bold || want.bold == got.bold);
            }
            if (!same) {
                ++count;
                out << "cell " << row << "," << column << (underCursor ? " (cursor)" : "")
                    << ": want U+" << std::hex << static_cast<int>(want.glyph) << " fg "
                    << want.foreground << " bg " << want.background << " got U+"
                    << static_cast<int>(got.glyph) << " fg " << got.foreground << " bg "
                    << got.background << std::dec << " bold " << want.bold << "/" << got.bold
                    << " blink " << want.blink << "/" << got.blink << " reverse " << want.reverse
                    << "/" << got.reverse << "\n";
            }
        }
    }
    const Position at = cursor();
    if (at != cursorCell) {
        out << "cursor at " << at.row << "," << at.column << ", want " << cursorCell.row << ","
            << cursorCell.column << "\n";
    }
    return out.str();
}

}  // namespace kestrova::testing
