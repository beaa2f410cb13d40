// test_card: draws a fixed test card of the screen layer on the real terminal (colours, glyphs
// of every kind of byte, blink, line wrap, an escape sequence as printed text) and ends on a
// key. The terminal tests read it back cell by cell; it reads no file and starts nothing.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "apps/posix_main.hpp"
#include "runtime/runtime.hpp"

namespace kestrova {
namespace {

using namespace std::string_view_literals;

// A text placed at a fixed cell in fixed colours.
struct CardText {
    int row;
    int column;
    int foreground;
    int background;
    std::string_view text;
};

// Row 25 is written to its last column first, so a terminal that scrolled there would lose
// the title; the prompt comes last and leaves the cursor behind it.
constexpr std::array cardTexts{
    CardText{25, 1, 0, 7,
             "Row 25, outside the scroll area, written up to its last column without a scroll."},
    CardText{1, 1, 14, 1,
             " Kestrova screen test card                                                      "},
    CardText{3, 1, 7, 0, "Foregrounds 0-15 on backgrounds 0, 1, 4, 6 and 7:"},
    CardText{10, 1, 7, 0, "Low:  "},
    CardText{11, 1, 7, 0, "High: "},
    CardText{14, 1, 20, 0, "Blinking red"},
    CardText{14, 14, 31, 1, " Blinking bright white on blue "},
    CardText{20, 1, 7, 0, "Escape: "},
};

constexpr std::array swatchBackgrounds{0, 1, 4, 6, 7};
constexpr int firstSwatchRow = 4;
constexpr std::string_view hexDigits = "0123456789ABCDEF";

// Every byte below 32 that is a glyph and not a screen control character, and 127.
constexpr std::string_view lowGlyphs =
    "\x00\x01\x02\x03\x04\x05\x06\x08\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x7f"sv;

// A text longer than a row, and one that no longer fits behind it.
constexpr std::string_view wrappedText =
    "Wrap: a text of 120 characters fills row 16 up to column 80, then the same text goes on "
    "in row 17 and ends in column 40.";
constexpr std::string_view fitRuleText = "Fit rule: too long for the rest of row 17, so on row 18.";

// Printed as it is: it must show as glyphs and neither retitle, clear nor colour anything.
constexpr std::string_view escapeText = "\x1b]0;pwned\x07\x1b[2J\x1b[31mX";

constexpr std::string_view promptText = "Press any key to end: ";

std::string byteRange(int first, int last) {
    std::string bytes;
    for (int b = first; b <= last; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

void drawCard(TextScreen& screen) {
    screen.setTextMode();
    screen.setColor(7, 0, 0);
    screen.clear();
    for (const CardText& t : cardTexts) {
        screen.setColor(t.foreground, t.background);
        screen.locate(t.row, t.column);
        screen.printText(t.text, false);
    }

    for (std::size_t i = 0; i < swatchBackgrounds.size(); ++i) {
        const int background = swatchBackgrounds[i];
        screen.setColor(7, 0);
        screen.locate(firstSwatchRow + static_cast<int>(i), 1);
        screen.printText(std::string("Back ") + hexDigits[background] + ' ', false);
        for (int foreground = 0; foreground < 16; ++foreground) {
            screen.setColor(foreground, background);
            screen.printText(std::string{' ', hexDigits[foreground], ' '}, false);
        }
    }

    screen.setColor(7, 0);
    screen.locate(10, 7);
    screen.printText(lowGlyphs, false);
    screen.locate(11, 7);
    screen.printText(byteRange(128, 191), false);
    screen.locate(12, 7);
    screen.printText(byteRange(192, 255), false);

    screen.setColor(10, 0);
    screen.locate(16, 1);
    screen.printText(wrappedText, false);
    screen.printText(fitRuleText, false);

    screen.setColor(7, 0);
    screen.locate(20, 9);
    screen.printText(escapeText, false);

    screen.setColor(15, 0);
    screen.locate(23, 1);
    screen.printText(promptText, false);
}

// The card, then one key; returning ends the program normally.
void showCard(Runtime& runtime) {
    drawCard(runtime.screen);
    runtime.readKey();
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
    return kestrova::runPosixProgram(argc, argv, "TESTCARD", kestrova::showCard);
}
