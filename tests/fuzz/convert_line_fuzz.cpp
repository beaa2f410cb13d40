// Converts random prompt lines and checks that every outcome is consistent: a value is finite,
// a failure carries no value, blanks around the line change nothing, and a plain run of up to
// 18 digits reads as the double of those digits rounded to single precision.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/number_conversion.hpp"

namespace {

using kestrova::convertLine;
using kestrova::NumberConversion;

void check(bool condition) {
    if (!condition) std::abort();
}

bool allDigits(std::string_view s) {
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The line editor never delivers more than 255 bytes.
    const std::string line(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
    const NumberConversion result = convertLine(line);
    if (result.status == NumberConversion::Status::Value) {
        check(std::isfinite(result.value));
    } else {
        check(result.value == 0.0f);
    }

    const NumberConversion padded = convertLine(" \t" + line + "\n ");
    check(padded.status == result.status);
    check(padded.value == result.value || (std::isnan(padded.value) && std::isnan(result.value)));

    if (allDigits(line)) {
        check(result.status == NumberConversion::Status::Value);
        check(result.value == static_cast<float>(std::strtod(line.c_str(), nullptr)));
    }
    return 0;
}
