// The conversion of an accepted prompt line: one table of answers and what each gives.
#include <gtest/gtest.h>

#include <cfloat>
#include <string_view>

#include "runtime/number_conversion.hpp"

namespace kestrova {
namespace {

using Status = NumberConversion::Status;

struct Case {
    std::string_view line;
    Status status;
    float value = 0.0f;
};

constexpr Status V = Status::Value;
constexpr Status Rejected = Status::Rejected;
constexpr Status Overflow = Status::Overflow;
constexpr Status Mismatch = Status::TypeMismatch;

constexpr Case cases[] = {
    // Every way of writing 14.
    {"14", V, 14},
    {" 14 ", V, 14},
    {"+14", V, 14},
    {"14.0", V, 14},
    {"1.4E1", V, 14},
    {"1.4d1", V, 14},
    {"140e-1", V, 14},
    {"1 4", V, 14},
    {"&HE", V, 14},
    {"&he", V, 14},
    {"&O16", V, 14},
    {"&o16", V, 14},
    {"&16", V, 14},
    {"14!", V, 14},
    {"14#", V, 14},
    {"14%", V, 14},
    {"14&", V, 14},
    {"\t14\n", V, 14},
    {"1\r4", V, 14},
    {"- 3", V, -3},
    {"1 . 4 E 1", V, 14},
    {"&HE%", V, 14},
    {"&HE ", V, 14},
    // Signs, points, exponents and no digits at all.
    {"-3", V, -3},
    {".5", V, 0.5f},
    {"", V, 0},
    {"   ", V, 0},
    {"-", V, 0},
    {".", V, 0},
    {"+.", V, 0},
    {"E5", V, 0},
    {"1E", V, 1},
    {"1E+", V, 1},
    {"2.5e-1", V, 0.25f},
    {"0.05", V, 0.05f},
    {"007", V, 7},
    {"0E99999999999", V, 0},
    {"1E-99999999999", V, 0},
    {"1E-50", V, 0},
    {"%", V, 0},
    {"&", V, 0},
    {"!", V, 0},
    {"&H", V, 0},
    {"&O", V, 0},
    // Hexadecimal and octal are unsigned up to 32 bits.
    {"&HFFFF", V, 65535},
    {"&H7FFF%", V, 32767},
    {"&HFFFFFFFF", V, 4294967295.0f},
    {"&HA0b1", V, 0xA0B1},
    {"&777", V, 511},
    {"&O0", V, 0},
    // The value is formed in double precision, then rounded once more to single: .000000001
    // is lost in the double, and the single tie rounds to even.
    {"16777217", V, 16777216},
    {"16777217.00000001", V, 16777218},
    {"16777217.000000001", V, 16777216},
    // Digits after the 18th still count towards the magnitude.
    {"1234567890123456789012345", V, 1.2345679e24f},
    {"0.000000000000000000001234567890123456789", V, 1.2345679e-21f},
    {"3.40282356E38", V, FLT_MAX},
    {"-3.40282356E38", V, -FLT_MAX},
    // Leftovers are rejected without a message of their own.
    {"14abc", Rejected},
    {"14,1", Rejected},
    {"abc", Rejected},
    {"1.2.3", Rejected},
    {"&H1 4", Rejected},
    {"& H1", Rejected},
    {"&8", Rejected},
    {"&19", Rejected},
    {"&HG", Rejected},
    {"&X", Rejected},
    {"14 !", Rejected},
    {"14!!", Rejected},
    {"14%!", Rejected},
    {"--3", Rejected},
    {"1E5E5", Rejected},
    {"1E39abc", Rejected},
    {"14 dollars", Rejected},
    {"\x01"
     "14",
     Rejected},
    {"14\r", Rejected},
    // Beyond single precision.
    {"1E39", Overflow},
    {"-1E39", Overflow},
    {"3.40282357E38", Overflow},
    {"1E99999999999", Overflow},
    {"&H100000000", Overflow},
    {"&777777777777", Overflow},
    {"1D39#", Overflow},
    {"1E39!", Overflow},
    // % and & only after a whole number in range.
    {"1.5%", Mismatch},
    {"14.0%", Mismatch},
    {"1E1%", Mismatch},
    {"32768%", Mismatch},
    {"-32769%", Mismatch},
    {"1.5&", Mismatch},
    {"2147483648&", Mismatch},
    {"&HFFFF%", Mismatch},
    {"1E39%", Mismatch},
    {"1.5%abc", Mismatch},
    {"-32768%", V, -32768},
    {"2147483647&", V, 2147483647.0f},
    {"-2147483648&", V, -2147483648.0f},
};

TEST(NumberConversion, EveryAnswerOfTheTable) {
    for (const Case& c : cases) {
        const NumberConversion result = convertLine(c.line);
        EXPECT_EQ(result.status, c.status) << "line '" << c.line << "'";
        if (c.status == V && result.status == V) {
            EXPECT_EQ(result.value, c.value) << "line '" << c.line << "'";
        }
    }
}

// The 255-byte line the editor can deliver, all digits: still one number.
TEST(NumberConversion, LongestLineOfDigits) {
    const std::string nines(255, '9');
    EXPECT_EQ(convertLine(nines).status, Overflow);
    const std::string small = "0." + std::string(252, '0') + "1";
    const NumberConversion tiny = convertLine(small);
    EXPECT_EQ(tiny.status, V);
    EXPECT_EQ(tiny.value, 0.0f);
}

}  // namespace
}  // namespace kestrova
