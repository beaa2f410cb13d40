// The kinds of terminal the guide meets, as their capabilities would be read from their
// entries and the environment, each with a name for messages: the sets the encoder's frames
// are replayed for.
#pragma once

#include <string>
#include <vector>

#include "terminal/terminal_capabilities.hpp"

namespace kestrova::testing {

struct TerminalKind {
    std::string name;
    TerminalCapabilities capabilities;
};

std::vector<TerminalKind> terminalKinds();

}  // namespace kestrova::testing
