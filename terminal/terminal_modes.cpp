// TerminalModes: the reset, the restore and the give-back, and the tab stops put back.
#include "terminal/terminal_modes.hpp"

#include "terminal/control_sequences.hpp"

namespace kestrova {

using sequences::counted;

std::string TerminalModes::resetPrefix() const {
    // Whatever a program before us left set: autowrap off (so that writing row 25, column 80
    // never scrolls), the cursor shown, the scroll region the whole screen (the line feeds of
    // the cursor moves then never scroll; it also homes the cursor), colours reset.
    std::string s = capabilities_.autowrapOff + capabilities_.cursorVisible;
    if (capabilities_.scrollRegion) s += sequences::wholeScreenRegion;
    return s += sequences::resetPen;
}

std::string TerminalModes::restoreModes() const {
    std::string s = capabilities_.autowrapOn + std::string(sequences::resetPen);
    if (!capabilities_.cursorShapeNormal.empty()) s += capabilities_.cursorShapeReset;
    return s + capabilities_.cursorVisible;
}

// The stops the terminal reported when it was given, after a clear of all of them, inside a
// save and restore of the cursor (which also brings back the pen: it goes after the reset of
// the colours). Nothing where none were reported: then no frame set any.
std::string TerminalModes::tabRestore() const {
    if (!ownTabStops()) return {};
    std::string s(sequences::saveCursor);
    (s += sequences::clearTabStops) += '\r';
    int at = 1, last = 0;
    for (const int column : *tabStopsFound_) {
        if (column > windowColumns_) break;
        if (column <= last) continue;
        if (column > at) s += counted(column - at, 'C');
        s += sequences::setTabStop;
        at = last = column;
    }
    return s += sequences::restoreCursor;
}

std::string TerminalModes::restore() const { return restoreModes() + tabRestore(); }

std::string TerminalModes::giveBack(const Changes& changes) const {
    const std::string tabs = changes.tabsChanged ? tabRestore() : std::string();
    if (!changes.known) return restoreModes() + tabs;
    // Every full repaint started with the whole reset prefix (the cursor shown included) and
    // no frame hides the cursor, so only autowrap, the colours and the shape are left to undo.
    std::string s = capabilities_.autowrapOn;
    if (!changes.pen || *changes.pen != Pen{} || changes.blankInColour) s += sequences::resetPen;
    // A screen with nothing on it but colour is left in the terminal's own colours, so that
    // its cells, and what the shell writes later, are as the user's terminal has them.
    if (changes.blankInColour) s += sequences::eraseScreen;
    if (!capabilities_.cursorShapeNormal.empty()) s += capabilities_.cursorShapeReset;
    return s + tabs;
}

}  // namespace kestrova
