// CheckingTerminal: a real terminal emulator (libvterm) of 80x25 that replays the encoder's
// bytes and says whether it shows a grid as a user would see it, for one set of terminal
// capabilities. A blank away from the cursor is compared by what shows of it (its background,
// or its foreground in reverse video); every other cell, and the cell under the cursor, exactly.
// libvterm knows more than many terminals, so each control byte and sequence played is also
// held against the set: one the set does not have (ECH, HPA or VPA, REP, CSR, IL or DL, the
// tab stops and their saved cursor, a colour past the set's count, a mode string it lacks) is a
// difference too, whatever the screen shows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "terminal/cell_grid.hpp"
#include "terminal/terminal_capabilities.hpp"

namespace kestrova::testing {

class CheckingTerminal {
public:
    explicit CheckingTerminal(const TerminalCapabilities& capabilities);
    ~CheckingTerminal();
    CheckingTerminal(const CheckingTerminal&) = delete;
    CheckingTerminal& operator=(const CheckingTerminal&) = delete;

    void play(std::string_view bytes);
    // Empty when the terminal shows the grid and its cursor and every byte played so far is one
    // the set has; otherwise the first differences and the first sequences it lacks.
    std::string differences(const CellGrid& grid) const;
    Position cursor() const;
    char32_t glyphAt(int row, int column) const;
    // Whether the cell is in the terminal's own colours, foreground and background, and not in
    // reverse video: as a shell finds a cell after the terminal was cleared.
    bool inDefaultColours(int row, int column) const;
    // Sequences and control bytes the emulator did not know.
    int unrecognised() const;

private:
    struct Emulator;
    std::unique_ptr<Emulator> emulator_;
    TerminalCapabilities capabilities_;
};

}  // namespace kestrova::testing
