// TerminalModes: the modes the frames rely on, and their undoing: the reset every full repaint
// starts with, the whole restore that gives the terminal back as a shell expects it, and the
// give-back cut to what the frames changed, the tab stops included. Bytes only.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "terminal/cell_grid.hpp"
#include "terminal/pen.hpp"
#include "terminal/terminal_capabilities.hpp"

namespace kestrova {

class TerminalModes {
public:
    explicit TerminalModes(const TerminalCapabilities& capabilities)
        : capabilities_(capabilities) {}

    // What the frames since the last full repaint left on the terminal.
    struct Changes {
        bool known = false;        // a full repaint was sent since the terminal was last lost
        std::optional<Pen> pen;    // the pen in use, where known
        bool tabsChanged = false;  // frames set tab stops of their own
        // The screen shows blanks alone, not all in the terminal's own colours (the last
        // clear of a program's end): it is cleared again in them, as a shell expects it.
        bool blankInColour = false;
    };

    // Autowrap off, the cursor shown, the scroll region the whole screen, the colours reset.
    std::string resetPrefix() const;
    // Autowrap on, the colours reset, the terminal's own cursor shape, the cursor shown, and the
    // tab stops it had, where it reported them.
    std::string restore() const;
    // The same, cut to what the changes need (see FrameEncoder::giveBack).
    std::string giveBack(const Changes& changes) const;

    // How wide the window is, for the tab stops put back: a clear of the stops reaches past the
    // 80 columns drawn. 80 until told; at most `widestWindow`, the most a terminal can say.
    static constexpr int widestWindow = 0xFFFF;
    void setWindowColumns(int columns) {
        windowColumns_ = std::clamp(columns, screenColumns, widestWindow);
    }
    void setTabStopsFound(std::vector<int> columns) { tabStopsFound_ = std::move(columns); }
    // Whether frames may set tab stops of their own: only where the terminal has the VT100's
    // and reported those it had, so that exactly those can be given back. (A stop set by the
    // user, as `tabs -4` does, cannot be known otherwise; the moves then use no tab at all.)
    bool ownTabStops() const { return capabilities_.initialTabs > 0 && tabStopsFound_; }

private:
    std::string restoreModes() const;
    std::string tabRestore() const;

    TerminalCapabilities capabilities_;
    int windowColumns_ = screenColumns;
    std::optional<std::vector<int>> tabStopsFound_;
};

}  // namespace kestrova
