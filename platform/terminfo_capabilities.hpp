// Filling TerminalCapabilities from the terminfo entry of TERM (through libtinfo) and from
// what the environment says about the terminal. The only code that reads terminfo.
#pragma once

#include <optional>
#include <string>

#include "terminal/terminal_capabilities.hpp"

namespace kestrova {

// The environment variables that say something about the terminal, and the locale.
struct TerminalEnvironment {
    std::optional<std::string> term;       // TERM
    std::optional<std::string> colorTerm;  // COLORTERM: "truecolor" or "24bit" for 24-bit SGR
    std::optional<std::string> noColor;    // NO_COLOR: set and not empty for no colour at all
    bool insideTmux = false;               // TMUX is set
    bool insideScreen = false;             // STY is set (GNU screen)
    bool xterm = false;                    // XTERM_VERSION is set: xterm itself
    bool vte = false;                      // VTE_VERSION is set: a VTE-based terminal
    bool utf8 = true;                      // the locale writes UTF-8

    // This process's environment and locale.
    static TerminalEnvironment ofProcess();
};

// The capabilities of the terminal the environment names: its terminfo entry combined with
// the environment. Without an entry (TERM unset or unknown) the built-in xterm-like set, with
// the environment's colour settings. An entry that exists but that terminfo refuses for drawing
// (a generic or hardcopy terminal such as "dumb"), or whose strings are not the ANSI forms the
// guide sends (vt52, adm3a), has no addressable cursor. An entry that
// cannot be read (empty, truncated or corrupt, or a file of its name that is no regular file,
// such as a FIFO, which would block terminfo) says why in unreadableEntry; it is not read.
TerminalCapabilities readTerminalCapabilities(const TerminalEnvironment& environment);

// Whether the guide cannot start on that terminal: its entry could not be read, or it cannot
// place the cursor. refusalMessage says which, in one line.
inline bool refusesToStart(const TerminalCapabilities& capabilities) {
    return !capabilities.unreadableEntry.empty() || !capabilities.addressableCursor;
}
std::string refusalMessage(const TerminalCapabilities& capabilities);

}  // namespace kestrova
