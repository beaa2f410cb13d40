// Terminal: where the screen model is shown. The only implementations are the POSIX backend
// (platform/posix_console.*) and the memory terminal of the tests.
#pragma once

#include <optional>

#include "terminal/cell_grid.hpp"

namespace kestrova {

class Terminal {
public:
    virtual ~Terminal() = default;
    // Makes the terminal show the grid and its cursor: one frame, only what changed since the
    // last one (everything after invalidate()).
    virtual void present(const CellGrid& grid) = 0;
    // The next present() repaints all cells.
    virtual void invalidate() = 0;
    // Sounds the bell with the next frame.
    virtual void bell() = 0;
    // Where the terminal's own cursor stands now (after a child program wrote to it), 1-based;
    // nullopt when there is no terminal or it does not answer.
    virtual std::optional<Position> cursorPosition() = 0;
    // False while the terminal shows something else than the screen (a window too small for
    // it shows a notice instead), so that nothing on the screen can be read.
    virtual bool showsScreen() const { return true; }
    // Gives the terminal back as the user had it, for a child program; resume() takes it
    // again (raw mode, and a full repaint at the next frame).
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Gives the terminal back for good: the program's end, or a hand-off that failed.
    // Idempotent.
    virtual void release() = 0;
    // Gives the terminal up to the program that replaces this one in the process: the frames
    // sent and the screen's modes given back as at the end, but the terminal left in the
    // program's own settings and what was typed and not yet read kept for that program, so
    // that nothing typed meanwhile is echoed, turned into a signal or lost. Should the
    // replacement fail, release() gives back the rest.
    virtual void handOff() = 0;
};

}  // namespace kestrova
