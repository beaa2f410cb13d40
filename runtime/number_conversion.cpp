// convertLine: the number an accepted prompt line holds, or why it holds none. Pure: it never
// touches the screen or the keyboard and raises nothing; the prompt decides what to show.
#include "runtime/number_conversion.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "terminal/ascii.hpp"

namespace kestrova {

namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Inside a decimal number carriage returns are skipped as well as blanks.
constexpr bool isSkippedInNumber(char c) { return isBlank(c) || c == '\r'; }
using ascii::isDigit;
// Whether c is the letter, in either case.
constexpr bool isLetter(char c, char upper) { return ascii::toUpper(c) == upper; }

// Up to this many significant digits are used; later ones only add to the magnitude.
constexpr std::size_t significantDigits = 18;
// An exponent is counted no further than this: beyond it every value overflows or is zero.
constexpr long exponentLimit = 100000;
// Hexadecimal and octal numbers are unsigned and at most 32 bits wide.
constexpr std::uint64_t largestBasedNumber = 0xFFFFFFFFu;
// The smallest magnitude that rounds to infinity in single precision: FLT_MAX plus half a unit
// in its last place.
constexpr double singleOverflowsAt = 0x1.ffffffp127;

// The number at the start of the rest of a line, before any type mark.
struct Scan {
    double value = 0.0;
    bool whole = true;    // written without point or exponent
    std::size_t end = 0;  // just after the last byte of the number itself
};

int digitValue(char c, int base) {
    int d = -1;
    const char upper = ascii::toUpper(c);
    if (isDigit(c)) d = c - '0';
    else if (upper >= 'A' && upper <= 'F') d = upper - 'A' + 10;
    return d < base ? d : -1;
}

// &H followed by hexadecimal digits, &O or & and a digit followed by octal digits; no blanks
// inside. No digits at all reads as 0; more than 32 bits is a value beyond single precision.
Scan scanBased(std::string_view line, std::size_t i) {
    int base = 8;
    if (isLetter(line[i + 1], 'H')) {
        base = 16;
        i += 2;
    } else if (isLetter(line[i + 1], 'O')) {
        i += 2;
    } else {
        i += 1;
    }
    std::uint64_t value = 0;
    bool tooLarge = false;
    for (; i < line.size() && digitValue(line[i], base) >= 0; ++i) {
        if (!tooLarge) value = value * base + static_cast<std::uint64_t>(digitValue(line[i], base));
        tooLarge = tooLarge || value > largestBasedNumber;
    }
    return Scan{tooLarge ? HUGE_VAL : static_cast<double>(value), true, i};
}

// Reads a decimal number: where it is, and just after the last byte of the number itself
// (blanks and carriage returns skipped inside it do not count).
struct DecimalReader {
    std::string_view line;
    std::size_t i;
    std::size_t end;

    bool atEnd() const { return i >= line.size(); }
    void skipInside() {
        while (!atEnd() && isSkippedInNumber(line[i])) ++i;
    }
    void take() { end = ++i; }
    // An optional sign; whether it is a minus.
    bool sign() {
        if (atEnd() || (line[i] != '+' && line[i] != '-')) return false;
        const bool minus = line[i] == '-';
        take();
        return minus;
    }
};

// The digits of a number before its exponent: the significant ones (no leading zeros, at most
// significantDigits), the power of ten they are multiplied by, and whether there was a point.
struct Mantissa {
    std::string digits;
    long scale = 0;
    bool point = false;
};

Mantissa readMantissa(DecimalReader& reader) {
    Mantissa m;
    for (;;) {
        reader.skipInside();
        if (reader.atEnd()) break;
        const char c = reader.line[reader.i];
        if (isDigit(c)) {
            if (m.digits.size() < significantDigits) {
                if (!(m.digits.empty() && c == '0')) m.digits += c;
                if (m.point) --m.scale;
            } else if (!m.point) {
                ++m.scale;
            }
        } else if (c == '.' && !m.point) {
            m.point = true;
        } else {
            break;
        }
        reader.take();
    }
    return m;
}

// The exponent after its letter (E or D): an optional sign and digits, counted up to
// exponentLimit.
long readExponent(DecimalReader& reader) {
    reader.skipInside();
    const bool negative = reader.sign();
    long exponent = 0;
    for (;;) {
        reader.skipInside();
        if (reader.atEnd() || !isDigit(reader.line[reader.i])) break;
        if (exponent < exponentLimit) exponent = exponent * 10 + (reader.line[reader.i] - '0');
        reader.take();
    }
    return negative ? -exponent : exponent;
}

// An optional sign, digits with at most one point, an optional exponent (E or D, a sign,
// digits). Blanks and carriage returns inside are skipped. The value is the decimal number
// formed from the first 18 significant digits, rounded once to double precision.
Scan scanDecimal(std::string_view line, std::size_t i) {
    DecimalReader reader{line, i, i};
    const bool negative = reader.sign();
    const Mantissa mantissa = readMantissa(reader);
    Scan scan;
    scan.whole = !mantissa.point;
    long exponent = 0;
    if (!reader.atEnd() && (isLetter(line[reader.i], 'E') || isLetter(line[reader.i], 'D'))) {
        scan.whole = false;
        reader.take();
        exponent = readExponent(reader);
    }
    if (!mantissa.digits.empty()) {
        // Only digits and an exponent: strtod reads this the same in every locale.
        const std::string text = mantissa.digits + "e" + std::to_string(mantissa.scale + exponent);
        scan.value = std::strtod(text.c_str(), nullptr);
    }
    if (negative) scan.value = -scan.value;
    scan.end = reader.end;
    return scan;
}

struct TypeMark {
    char mark;
    bool wholeOnly;
    double low, high;
};

// The marks that may follow a number directly: ! and # for any number, % and & for a whole
// number written without point or exponent within 16 or 32 bits, signed.
constexpr TypeMark typeMarks[] = {
    {'!', false, 0, 0},
    {'#', false, 0, 0},
    {'%', true, -32768.0, 32767.0},
    {'&', true, -2147483648.0, 2147483647.0},
};

}  // namespace

NumberConversion convertLine(std::string_view line) {
    using Status = NumberConversion::Status;
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;

    const bool based =
        i + 1 < line.size() && line[i] == '&' &&
        (isLetter(line[i + 1], 'H') || isLetter(line[i + 1], 'O') || isDigit(line[i + 1]));
    const Scan scan = based ? scanBased(line, i) : scanDecimal(line, i);
    i = scan.end;

    if (i < line.size()) {
        for (const TypeMark& t : typeMarks) {
            if (line[i] != t.mark) continue;
            if (t.wholeOnly && !(scan.whole && scan.value >= t.low && scan.value <= t.high))
                return NumberConversion{Status::TypeMismatch, 0.0f};
            ++i;
            break;
        }
    }

    while (i < line.size() && isBlank(line[i])) ++i;
    if (i != line.size()) return NumberConversion{Status::Rejected, 0.0f};
    if (std::fabs(scan.value) >= singleOverflowsAt) return NumberConversion{Status::Overflow, 0.0f};
    return NumberConversion{Status::Value, static_cast<float>(scan.value)};
}

}  // namespace kestrova
