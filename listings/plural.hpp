// plural: a count and its noun, as the data checker's report and messages write them. Text only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

// "1 field", "3 fields", "0 fields".
inline std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace kestrova
