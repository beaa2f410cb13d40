#include "tests/checking/terminal_kinds.hpp"

namespace kestrova::testing {

std::vector<TerminalKind> terminalKinds() {
    using Colours = TerminalCapabilities::Colours;
    std::vector<TerminalKind> all;
    TerminalCapabilities xterm = TerminalCapabilities::xtermLike();
    xterm.name = "xterm-256color";
    xterm.colours = Colours::Palette256;
    xterm.repeatGlyph = true;
    all.push_back({"xterm-256color", xterm});

    TerminalCapabilities truecolour = xterm;
    truecolour.colours = Colours::TrueColour;
    all.push_back({"xterm-256color with COLORTERM=truecolor", truecolour});

    TerminalCapabilities tmux = xterm;
    tmux.name = "tmux-256color";
    all.push_back({"tmux", tmux});

    TerminalCapabilities screen = TerminalCapabilities::xtermLike();
    screen.name = "screen";
    screen.colours = Colours::Eight;
    screen.backColourErase = false;
    screen.cursorShapeNormal = screen.cursorShapeLarge = screen.cursorShapeReset = "";
    all.push_back({"GNU screen", screen});

    TerminalCapabilities linux = TerminalCapabilities::xtermLike();
    linux.name = "linux";
    linux.brightSetsBold = true;
    linux.eraseTakesBlink = true;
    linux.cursorShapeNormal = linux.cursorShapeLarge = linux.cursorShapeReset = "";
    all.push_back({"Linux console", linux});

    TerminalCapabilities vt100;
    vt100.name = "vt100";
    vt100.utf8 = false;
    vt100.colours = Colours::Monochrome;
    vt100.backColourErase = false;
    vt100.attributeOffCodes = false;
    vt100.eraseCharacters = vt100.columnAddress = vt100.rowAddress = false;
    vt100.cursorShapeNormal = vt100.cursorShapeLarge = vt100.cursorShapeReset = "";
    vt100.cursorVisible = "";
    all.push_back({"vt100", vt100});

    // ansi (and pcansi, cons25, sun alike): no scroll region, no bce, no tab stops, no mode
    // strings.
    TerminalCapabilities ansi;
    ansi.name = "ansi";
    ansi.utf8 = false;
    ansi.colours = Colours::Eight;
    ansi.backColourErase = false;
    ansi.attributeOffCodes = false;
    ansi.scrollRegion = false;
    ansi.initialTabs = 0;
    ansi.cursorShapeNormal = ansi.cursorShapeLarge = ansi.cursorShapeReset = "";
    ansi.cursorVisible = ansi.autowrapOff = ansi.autowrapOn = "";
    all.push_back({"ansi", ansi});

    TerminalCapabilities noScrollRegion = xterm;
    noScrollRegion.scrollRegion = false;
    all.push_back({"xterm-256color without a scroll region", noScrollRegion});

    TerminalCapabilities noBce = TerminalCapabilities::xtermLike();
    noBce.backColourErase = false;
    all.push_back({"16 colours without bce", noBce});

    TerminalCapabilities monochrome = xterm;
    monochrome.colours = Colours::Monochrome;
    all.push_back({"xterm with NO_COLOR", monochrome});

    TerminalCapabilities noTabs = xterm;
    noTabs.initialTabs = 0;
    all.push_back({"xterm-256color without tab stops", noTabs});
    return all;
}

}  // namespace kestrova::testing
