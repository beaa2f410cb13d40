// TerminalCapabilities: what one terminal understands, as a plain value. The platform fills it
// from the terminfo entry of TERM and the environment; tests build it directly. The frame
// encoder and the key decoder take it as input. No behaviour beyond the built-in sets.
#pragma once

#include <string>
#include <vector>

#include "terminal/key.hpp"

namespace kestrova {

struct TerminalCapabilities {
    // How colours are sent.
    enum class Colours {
        Monochrome,  // no colour SGR: reverse video, bold and blink only
        Eight,       // 30-37/40-47; a bright foreground as bold
        Sixteen,     // 30-37, 90-97 / 40-47
        Palette256,  // as Sixteen, brown as colour 130
        TrueColour,  // the exact VGA palette in 24-bit SGR
    };

    // A key string of the terminal's entry (kdch1, khome, ...) and the key it stands for.
    struct KeyString {
        std::string sequence;
        Key key;
    };

    // The entry's name (TERM), for messages.
    std::string name = "xterm";
    // Why the entry of that name could not be read (the file and what is wrong with it); empty
    // where it was read or there is none. The guide does not start on such a terminal.
    std::string unreadableEntry;

    // Glyphs as UTF-8; otherwise bytes 32-126 as themselves and every other byte as '?'.
    bool utf8 = true;
    Colours colours = Colours::Sixteen;

    // cup: the cursor can be addressed, in the ANSI forms the guide sends (its address, its
    // clear and, with colours, its SGR are ANSI's). Without it the guide cannot draw.
    bool addressableCursor = true;
    // Erases (EL, ECH, ED) fill in the current background (bce, or known from the environment).
    bool backColourErase = true;
    // Erases also take the current blink (the Linux console): erase only with blink off.
    bool eraseTakesBlink = false;
    // A bright foreground 90-97 also sets bold (the Linux console): back to normal needs 22.
    bool brightSetsBold = false;
    // ESC [ n b repeats the last glyph (known to work, not merely claimed by the entry).
    bool repeatGlyph = false;
    // SGR 22, 25 and 27 turn bold, blink and reverse off one at a time (not on a vt100, which
    // knows only the reset 0 for that).
    bool attributeOffCodes = true;
    // ESC [ n X (ech), ESC [ n G (hpa), ESC [ n d (vpa), parameterised moves (cuu/cud/cuf/cub).
    bool eraseCharacters = true;
    bool columnAddress = true;
    bool rowAddress = true;
    bool parameterMoves = true;
    // csr with ind/ri.
    bool scrollRegion = true;
    // Tab stops every this many columns when the terminal is first set up (it), or 0: then tab
    // stops are never used. Where it is set the terminal has ht, hts, tbc, sc and rc as a
    // VT100 has them; once the encoder is told the stops the terminal had (the answer to
    // DECTABSR), it clears the stops, sets its own where they shorten the moves, and sets
    // exactly those back whenever it gives the terminal back. Without that answer it uses no
    // tab: the user may have set stops of their own.
    int initialTabs = 8;
    // The terminal answers DECTABSR (CSI 2 $ w) with the tab stops it has, so that exactly those
    // are given back: known of xterm itself, not through tmux or GNU screen. Asked nowhere
    // else: a terminal that does not know a sequence with an intermediate byte may print its
    // final byte.
    bool reportsTabStops = false;

    // Mode strings, each empty where the entry has none (and then never sent).
    std::string cursorShapeNormal = "\x1b[3 q";  // Ss with 3: the PC's underline cursor
    std::string cursorShapeLarge = "\x1b[1 q";   // Ss with 1: the insert-mode block
    std::string cursorShapeReset = "\x1b[0 q";   // Se
    std::string cursorVisible = "\x1b[?25h";     // cnorm
    std::string autowrapOff = "\x1b[?7l";        // rmam
    std::string autowrapOn = "\x1b[?7h";         // smam
    std::string keypadTransmit;                  // smkx
    std::string keypadLocal;                     // rmkx

    // The entry's own key strings, decoded beside the built-in table.
    std::vector<KeyString> keys;

    // The built-in set for a terminal without an entry (unknown or unset TERM): xterm-like,
    // as the guide has always spoken.
    static TerminalCapabilities xtermLike() { return TerminalCapabilities{}; }
};

}  // namespace kestrova
