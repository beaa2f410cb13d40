// CheckingTerminal: libvterm's screen, the look every attribute byte must have in each colour
// mode, and the control sequences each capability allows, written out here on their own
// rather than taken from the encoder.
#include "tests/checking/checking_terminal.hpp"

#include <vterm.h>

#include <array>
#include <sstream>
#include <vector>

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

// Whether a mode string of the set holds the sequence: those are sent as the entry has them.
bool inModeStrings(const TerminalCapabilities& c, std::string_view sequence) {
    for (const std::string* mode :
         {&c.cursorShapeNormal, &c.cursorShapeLarge, &c.cursorShapeReset, &c.cursorVisible,
          &c.autowrapOff, &c.autowrapOn, &c.keypadTransmit, &c.keypadLocal})
        if (!mode->empty() && mode->find(sequence) != std::string::npos) return true;
    return false;
}

// What an SGR parameter list asks that the set's colours or attributes lack, or empty.
std::string sgrLack(const TerminalCapabilities& c, std::string_view parameters) {
    std::vector<int> codes;
    int value = 0;
    for (std::size_t i = 0; i <= parameters.size(); ++i) {
        if (i == parameters.size() || parameters[i] == ';' || parameters[i] == ':') {
            codes.push_back(value);
            value = 0;
        } else if (parameters[i] >= '0' && parameters[i] <= '9') {
            value = value * 10 + (parameters[i] - '0');
        }
    }
    using Colours = TerminalCapabilities::Colours;
    const bool anyColour = c.colours != Colours::Monochrome;
    const bool sixteen = anyColour && c.colours != Colours::Eight;
    const bool palette = c.colours == Colours::Palette256 || c.colours == Colours::TrueColour;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int code = codes[i];
        if (code == 0 || code == 1 || code == 5 || code == 7) continue;
        if (code == 22 || code == 25 || code == 27) {
            if (!c.attributeOffCodes) return "SGR " + std::to_string(code) + " (one attribute off)";
            continue;
        }
        if ((code >= 30 && code <= 37) || (code >= 40 && code <= 47) || code == 39 || code == 49) {
            if (!anyColour) return "SGR " + std::to_string(code) + " (a colour)";
            continue;
        }
        if ((code >= 90 && code <= 97) || (code >= 100 && code <= 107)) {
            if (!sixteen) return "SGR " + std::to_string(code) + " (a bright colour)";
            continue;
        }
        if ((code == 38 || code == 48) && i + 1 < codes.size()) {
            if (codes[i + 1] == 5) {
                if (!palette) return "SGR " + std::to_string(code) + ";5 (a palette colour)";
                i += 2;
                continue;
            }
            if (codes[i + 1] == 2) {
                if (c.colours != Colours::TrueColour)
                    return "SGR " + std::to_string(code) + ";2 (a 24-bit colour)";
                i += 4;
                continue;
            }
        }
        return "SGR " + std::to_string(code);
    }
    return {};
}

// The name of what a control sequence (ESC [ ... final) needs that the set lacks, or empty.
std::string csiLack(const TerminalCapabilities& c, std::string_view sequence) {
    if (inModeStrings(c, sequence)) return {};
    const char final = sequence.back();
    const std::string_view body = sequence.substr(2, sequence.size() - 3);
    const bool plain = body.find_first_not_of("0123456789;:") == std::string_view::npos;
    const bool tabs = c.initialTabs > 0;
    if (!plain) return "a mode or sequence the entry does not have";
    switch (final) {
    case 'H':
    case 'f':
    case 'J':
    case 'K': return {};
    case 'A':
    case 'B':
    case 'C':
    case 'D': return body.empty() || c.parameterMoves ? std::string() : "a parameterised move";
    case 'X': return c.eraseCharacters ? std::string() : "ECH";
    case 'G':
    case '`': return c.columnAddress ? std::string() : "HPA";
    case 'd': return c.rowAddress ? std::string() : "VPA";
    case 'b': return c.repeatGlyph ? std::string() : "REP";
    case 'r': return c.scrollRegion ? std::string() : "CSR";
    case 'g': return tabs ? std::string() : "TBC";
    case 'm': return sgrLack(c, body);
    default: return "a sequence the entry does not have";
    }
}

// Cuts the bytes sent into control bytes, escape sequences and text, across calls, and notes
// each control byte or sequence that the capability set does not have.
class SequenceCheck {
public:
    explicit SequenceCheck(const TerminalCapabilities& capabilities)
        : capabilities_(capabilities) {}

    void feed(std::string_view bytes) {
        for (char ch : bytes) {
            const auto byte = static_cast<unsigned char>(ch);
            if (!held_.empty()) {
                held_.push_back(ch);
                if (held_.size() == 2 && byte != '[') {
                    escape(byte);
                } else if (held_.size() > 2 && byte >= 0x40 && byte <= 0x7E) {
                    note(csiLack(capabilities_, held_));
                    held_.clear();
                }
                continue;
            }
            if (byte == 0x1B) {
                held_.assign(1, ch);
            } else if (byte == '\t') {
                if (capabilities_.initialTabs <= 0) note("HT", "\t");
            } else if (byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\b' &&
                       byte != '\a') {
                note("a control byte", std::string(1, ch));
            }
        }
    }

    // The first of what was found lacking, one a line, or empty.
    std::string report() const {
        std::string out;
        for (const std::string& line : found_) out += line;
        if (count_ > found_.size())
            out += "... and " + std::to_string(count_ - found_.size()) + " more\n";
        return out;
    }

private:
    // ESC and one byte: the tab stop, the saved cursor of the tab restore, the index moves.
    void escape(unsigned char byte) {
        const bool tabs = capabilities_.initialTabs > 0;
        std::string lack;
        if (byte == 'H') lack = tabs ? "" : "HTS";
        else if (byte == '7' || byte == '8') lack = tabs ? "" : "sc/rc";
        else if (byte == 'M' || byte == 'D') lack = "";
        else if (!inModeStrings(capabilities_, held_)) lack = "an escape the entry does not have";
        note(lack);
        held_.clear();
    }
    void note(const std::string& lack) { note(lack, held_); }
    void note(const std::string& lack, const std::string& sequence) {
        if (lack.empty()) return;
        if (found_.size() < 5) {
            std::string shown;
            for (char ch : sequence) {
                if (ch == 0x1B) shown += "ESC";
                else if (static_cast<unsigned char>(ch) < 0x20)
                    shown += "^" + std::string(1, static_cast<char>(ch + 64));
                else shown += ch;
            }
            found_.push_back("uses " + lack + " (" + shown + "), which " + capabilities_.name +
                             " lacks\n");
        }
        ++count_;
    }

    const TerminalCapabilities& capabilities_;
    std::string held_;  // an escape sequence begun
    std::vector<std::string> found_;
    std::size_t count_ = 0;
};

}  // namespace

struct CheckingTerminal::Emulator {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermParserCallbacks fallbacks{};
    int unknown = 0;
    std::unique_ptr<SequenceCheck> sequences;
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
    constexpr std::string_view leftOver = "\x1b[41;33;5mleft over from before\x1b[7;3H\x1b[?7h";
    vterm_input_write(emulator_->vt, leftOver.data(), leftOver.size());
    emulator_->sequences = std::make_unique<SequenceCheck>(capabilities_);
}

CheckingTerminal::~CheckingTerminal() { vterm_free(emulator_->vt); }

void CheckingTerminal::play(std::string_view bytes) {
    emulator_->sequences->feed(bytes);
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

bool CheckingTerminal::inDefaultColours(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(emulator_->screen, VTermPos{row - 1, column - 1}, &cell);
    return colourOf(cell.fg, true) == -1 && colourOf(cell.bg, false) == -1 && !cell.attrs.reverse;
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
    out << emulator_->sequences->report();
    return out.str();
}

}  // namespace kestrova::testing
