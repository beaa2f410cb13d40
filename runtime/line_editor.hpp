// LineEditor: reads one prompt line key by key, each key given its editing meaning from tables,
// and echoes it through an EchoedLine. Never converts the line and never prints a message.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/echoed_line.hpp"

namespace kestrova {

class Runtime;

class LineEditor {
public:
    static constexpr std::size_t maxLength = EchoedLine::maxLength;
    explicit LineEditor(Runtime& runtime) : runtime_(runtime) {}
    // Reads one line, echoing it from the cursor. Returns the accepted line; ends the program
    // through endOnBreak on Ctrl+C, and raises 62 when the input ends before Enter.
    std::string readLine();

private:
    Runtime& runtime_;
};

}  // namespace kestrova
