// TerminalDialect: what the frame encoder's steps share about one terminal: its capabilities
// and the tables made from them once (renditions, SGR, blank looks). A value; copying it copies
// the tables.
#pragma once

#include <utility>

#include "terminal/erase_looks.hpp"
#include "terminal/renditions.hpp"
#include "terminal/sgr.hpp"
#include "terminal/terminal_capabilities.hpp"

namespace kestrova {

struct TerminalDialect {
    explicit TerminalDialect(TerminalCapabilities terminal)
        : capabilities(std::move(terminal)),
          renditions(capabilities),
          sgr(capabilities),
          looks(capabilities, renditions) {}

    TerminalCapabilities capabilities;
    Renditions renditions;
    Sgr sgr;
    EraseLooks looks;
};

}  // namespace kestrova
