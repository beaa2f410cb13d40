// ChildEmulator: libvterm fed through the filter, the program's picture drawn into it first (its
// colours by the encoder's Sgr), and its cells read back into the code page and PC attributes by
// the one table of terminal/pc_colour.hpp. The widths the filter asks for are the emulator's own,
// measured on an emulator of their own.
#include "platform/child_emulator.hpp"

#include <vterm.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "terminal/cp437.hpp"
#include "terminal/pc_colour.hpp"
#include "terminal/pen.hpp"
#include "terminal/sgr.hpp"
#include "terminal/terminal_capabilities.hpp"
#include "terminal/utf8.hpp"

namespace kestrova {

namespace {

// The most the emulator is given in one write: it puts a write's text on its stack.
constexpr std::size_t emulatorWrite = 4096;

// The emulator's widths, asked of an emulator of its own: the columns its cursor moves for a
// character written after a letter, in which a combining mark goes on the letter. Each answer
// is kept: the widths of a build of the library never change.
class ProbedWidths : public EmulatorWidths {
public:
    ProbedWidths() : probe_(vterm_new(1, probeColumns)), known_(cacheBytes, 0) {
        vterm_set_utf8(probe_, 1);
        vterm_state_reset(vterm_obtain_state(probe_), 1);
    }
    ~ProbedWidths() override { vterm_free(probe_); }
    ProbedWidths(const ProbedWidths&) = delete;
    ProbedWidths& operator=(const ProbedWidths&) = delete;

    bool takesNoColumn(char32_t c) override {
        if (c > utf8::highestCodePoint) return false;
        std::uint8_t& entry = known_[c / perByte];
        const int shift = static_cast<int>(c % perByte) * 2;
        const int known = (entry >> shift) & 3;
        if (known != unknown) return known == noColumn;
        const bool none = measure(c);
        entry = static_cast<std::uint8_t>(entry | ((none ? noColumn : columns) << shift));
        return none;
    }

private:
    static constexpr int probeColumns = 4;
    // Two bits a character: not asked yet, no column, one or more.
    static constexpr int unknown = 0, noColumn = 1, columns = 2;
    static constexpr std::size_t perByte = 4;
    static constexpr std::size_t cacheBytes = (utf8::highestCodePoint + 1) / perByte;

    bool measure(char32_t c) {
        std::string bytes = "\x1b[Ha";
        utf8::append(bytes, c);
        vterm_input_write(probe_, bytes.data(), bytes.size());
        VTermPos cursor{};
        vterm_state_get_cursorpos(vterm_obtain_state(probe_), &cursor);
        return cursor.col == 1;
    }

    VTerm* probe_;
    std::vector<std::uint8_t> known_;
};

// The one probe of the process.
EmulatorWidths& emulatorWidths() {
    static ProbedWidths widths;
    return widths;
}

// The emulator reads the sixteen ANSI colours and the codes that turn each attribute off.
const Sgr& emulatorSgr() {
    static const Sgr sgr{TerminalCapabilities{}};
    return sgr;
}

// The pen that gives a cell the look of a PC attribute.
Pen penOf(std::uint8_t attribute) {
    const CellLook look = unpackAttribute(attribute);
    Pen pen;
    pen.foreground = look.foreground;
    pen.background = look.background;
    pen.blink = look.blink;
    return pen;
}

// The program's picture in the sequences the emulator reads: each cell's colours and glyph,
// the cursor last, and then the colours reset and autowrap on for the child.
std::string pictureSequences(const CellGrid& grid) {
    std::string out = "\x1b[?7l\x1b[H";  // autowrap off while it is drawn, the cursor home
    std::optional<Pen> pen;
    for (int row = 1; row <= screenRows; ++row) {
        out.append("\x1b[").append(std::to_string(row)).append("H");
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell& cell = grid.at(row, column);
            emulatorSgr().apply(pen, penOf(cell.attribute), out);
            out += cp437Glyph(cell.character);
        }
    }
    const Position cursor = grid.cursor;
    out += "\x1b[0m\x1b[?7h\x1b[" + std::to_string(cursor.row) + ";" +
           std::to_string(std::min(cursor.column, screenColumns)) + "H";
    return out;
}

// What a cell of the emulator that holds no code page glyph shows.
constexpr std::uint8_t unknownGlyph = '?';

// The code page glyph of an emulator cell.
std::uint8_t characterOf(const VTermScreenCell& cell) {
    const std::uint32_t c = cell.chars[0];
    if (c == 0 || c > utf8::highestCodePoint) return ' ';
    if (cell.width > 1) return unknownGlyph;
    return cp437FromGlyph(static_cast<char32_t>(c)).value_or(unknownGlyph);
}

// A PC colour's bright form is this much above it.
constexpr int brightStep = 8;
// The ANSI colours the emulator's palette holds, and the PC has: 8 dark, 8 bright.
constexpr int paletteColours = 16;

ChildEmulator::Rgb rgbOf(VTermScreen* screen, VTermColor colour) {
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

// The ANSI colour 0-15 of the palette nearest to an emulator colour.
int nearestAnsi(const std::array<ChildEmulator::Rgb, paletteColours>& palette,
                const ChildEmulator::Rgb& colour) {
    int ansi = 0;
    long best = LONG_MAX;
    for (int i = 0; i < paletteColours; ++i) {
        long distance = 0;
        for (std::size_t part = 0; part < colour.size(); ++part) {
            const long d = long(colour[part]) - palette[i][part];
            distance += d * d;
        }
        if (distance < best) {
            best = distance;
            ansi = i;
        }
    }
    return ansi;
}

}  // namespace

ChildEmulator::ChildEmulator(const CellGrid& start, bool utf8)
    : utf8_(utf8), filter_(emulatorWidths()) {
    vt_ = vterm_new(screenRows, screenColumns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &ChildEmulator::onOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    state_ = vterm_obtain_state(vt_);
    for (int i = 0; i < paletteColours; ++i) {
        VTermColor colour;
        vterm_color_indexed(&colour, static_cast<std::uint8_t>(i));
        palette_[i] = rgbOf(screen_, colour);
    }
    const std::string picture = pictureSequences(start);
    vterm_input_write(vt_, picture.data(), picture.size());
    answers_.clear();
}

ChildEmulator::~ChildEmulator() { vterm_free(vt_); }

// Through the filter, in writes of at most emulatorWrite bytes.
void ChildEmulator::feed(std::string_view bytes) {
    filtered_.clear();
    if (utf8_) filter_.pass(bytes, filtered_);
    else filter_.pass(utf8::fromLatin1(bytes), filtered_);
    std::string_view rest = filtered_;
    while (!rest.empty()) {
        const std::size_t length = ChildOutputFilter::safeCut(rest, emulatorWrite);
        vterm_input_write(vt_, rest.data(), length);
        rest.remove_prefix(length);
    }
}

std::string ChildEmulator::takeAnswers() { return std::exchange(answers_, {}); }

CellGrid ChildEmulator::picture() const {
    CellGrid grid{};
    for (int row = 0; row < screenRows; ++row) {
        for (int column = 0; column < screenColumns; ++column) {
            std::uint8_t character = ' ';
            const std::uint8_t attribute = attributeAt(row, column, character);
            grid.at(row + 1, column + 1) = Cell{character, attribute};
        }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(state_, &cursor);
    grid.cursor = Position{cursor.row + 1, std::min(cursor.col + 1, screenColumns)};
    return grid;
}

void ChildEmulator::onOutput(const char* bytes, std::size_t length, void* user) {
    static_cast<ChildEmulator*>(user)->answers_.append(bytes, length);
}

// The cell's attribute, and its glyph in `character`: the default colours are the PC's white
// on black, any other the nearest PC colour; bold is bright, reverse swaps the colours.
std::uint8_t ChildEmulator::attributeAt(int row, int column, std::uint8_t& character) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    character = characterOf(cell);
    const auto pcColour = [this](const VTermColor& colour) {
        const bool ansi = VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < paletteColours;
        return pcOfAnsi(ansi ? colour.indexed.idx : nearestAnsi(palette_, rgbOf(screen_, colour)));
    };
    int foreground =
        VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? colourNumber(PcColour::White) : pcColour(cell.fg);
    int background =
        VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? colourNumber(PcColour::Black) : pcColour(cell.bg);
    if (cell.attrs.bold && foreground < brightStep) foreground += brightStep;
    if (cell.attrs.reverse) std::swap(foreground, background);
    return packAttribute(foreground, background, cell.attrs.blink);
}

}  // namespace kestrova
