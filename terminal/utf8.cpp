/*
 * Turns bytes into code points one at a time, refusing ill-formed UTF-8 at the first byte that
 * shows it. Decoder::take asks leadOf what a lead byte announces, keeps that as its state, and
 * shifts in six bits from each continuation byte. first runs a fresh Decoder over a text until a
 * byte gives something other than Pending; fromLatin1 stands apart and encodes through append.
 */
#include "terminal/utf8.hpp"

namespace kestrova::utf8 {

namespace {

// What a lead byte announces: the continuation bytes after it, the bits of the code point it
// holds, and the range the first continuation byte must be in (no overlong form, no surrogate,
// nothing above U+10FFFF).
struct Lead {
    std::uint8_t continuations = 0;
    std::uint8_t bits = 0;
    std::uint8_t low = 0x80, high = 0xBF;
};

// ASCII also gets continuations 0 here, so take must deal with it before asking.
constexpr Lead leadOf(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, static_cast<std::uint8_t>(b & 0x1F)};
    if (b >= 0xE0 && b <= 0xEF)
        return {2, static_cast<std::uint8_t>(b & 0x0F),
                static_cast<std::uint8_t>(b == 0xE0 ? 0xA0 : 0x80),
                static_cast<std::uint8_t>(b == 0xED ? 0x9F : 0xBF)};
    if (b >= 0xF0 && b <= 0xF4)
        return {3, static_cast<std::uint8_t>(b & 0x07),
                static_cast<std::uint8_t>(b == 0xF0 ? 0x90 : 0x80),
                static_cast<std::uint8_t>(b == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

}  // namespace

std::string fromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Without the cast, a signed char 0xE9 would become a huge char32_t and come out as U+FFFD.
    for (const char c : bytes) append(out, static_cast<unsigned char>(c));
    return out;
}

Decoder::Result Decoder::take(unsigned char byte) {
    taken_ = false;
    if (needed_ == 0) {
        if (byte < 0x80) {
            codePoint_ = byte;
            return Result::Character;
        }
        const Lead lead = leadOf(byte);
        if (lead.continuations == 0) {
            taken_ = true;
            return Result::Malformed;
        }
        codePoint_ = lead.bits;
        needed_ = lead.continuations;
        seen_ = 1;
        low_ = lead.low;
        high_ = lead.high;
        return Result::Pending;
    }
    // In E2 41 the 41 is refused here but not taken, so the caller offers it again and reads 'A'.
    if (byte < low_ || byte > high_) {
        reset();
        return Result::Malformed;
    }
    // E2 86 90 gives 0x2, then 0x86, then 0x2190.
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    low_ = 0x80;
    high_ = 0xBF;
    ++seen_;
    if (--needed_ > 0) return Result::Pending;
    seen_ = 0;
    return Result::Character;
}

Step first(std::string_view text) {
    Decoder decoder;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (decoder.take(static_cast<unsigned char>(text[i]))) {
        case Decoder::Result::Pending: break;
        case Decoder::Result::Character: return {Status::Complete, i + 1, decoder.codePoint()};
        // The length is at least 1: a byte is left untaken only after a lead byte, so i is past 0.
        case Decoder::Result::Malformed: return {Status::Malformed, decoder.taken() ? i + 1 : i};
        }
    }
    return {Status::Incomplete, text.size()};
}

}  // namespace kestrova::utf8
