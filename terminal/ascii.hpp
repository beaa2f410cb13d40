// ASCII letter case, the one form for the whole program: names of files, listings, terminfo
// entries and options are compared and turned without regard to the locale, and only the
// letters A-Z and a-z change.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace kestrova::ascii {

constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isLetter(char c) { return isUpper(c) || isLower(c); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char toUpper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char toLower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string toUpper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return toUpper(c); });
    return out;
}
inline std::string toLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return toLower(c); });
    return out;
}

// Whether two texts are the same but for the case of their letters.
constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return toLower(x) == toLower(y);
           });
}

static_assert(toUpper('q') == 'Q' && toLower('@') == '@' && toUpper('{') == '{');
static_assert(equalIgnoringCase("xterm-256Color", "XTERM-256color") &&
              !equalIgnoringCase("[", "{"));

}  // namespace kestrova::ascii
