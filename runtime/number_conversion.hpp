// NumberConversion and convertLine: the value of an accepted prompt line as a single-precision
// number. Knows nothing of keys, the screen or the messages a failure leads to.
#pragma once

#include <string_view>

namespace kestrova {

// The outcome of converting an accepted line.
struct NumberConversion {
    enum class Status { Value, Rejected, Overflow, TypeMismatch };
    Status status = Status::Rejected;
    float value = 0.0f;
};

// Converts an accepted line: hexadecimal and octal forms, the decimal form with blanks
// ignored inside it, type marks, leftovers, "Overflow" and "Type mismatch".
NumberConversion convertLine(std::string_view line);

}  // namespace kestrova
