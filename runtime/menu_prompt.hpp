// MenuPrompt and LineEditor: the numeric prompt of every menu. Reads one edited line from the
// keyboard, echoes it on the screen model and converts it to a single-precision number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

class Runtime;

// The outcome of converting an accepted line.
struct Conversion {
    enum class Status { Value, Rejected, Overflow, TypeMismatch };
    Status status = Status::Rejected;
    float value = 0.0f;
};

// Converts an accepted line: hexadecimal and octal forms, the decimal form with blanks
// ignored inside it, type marks, leftovers, "Overflow" and "Type mismatch".
Conversion convertLine(std::string_view line);

class LineEditor {
public:
    static constexpr std::size_t maxLength = 255;
    explicit LineEditor(Runtime& runtime) : runtime_(runtime) {}
    // Reads one line, echoing it from the cursor. Returns the accepted line; ends the program
    // through endOnBreak on Ctrl+C, and raises 62 when the input ends before Enter.
    std::string readLine();

private:
    Runtime& runtime_;
};

class MenuPrompt {
public:
    explicit MenuPrompt(Runtime& runtime) : runtime_(runtime) {}
    // Prints the prompt at the cursor, reads a line and returns its value, asking again with
    // "Redo from start" until the line holds one number.
    float promptNumber(std::string_view promptText);

private:
    Runtime& runtime_;
};

}  // namespace kestrova
