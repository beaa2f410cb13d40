// UTF-8, the one codec of the system: a code point's bytes, the character at the start of a
// text, and a decoder that takes a stream a byte at a time, for readers that see it cut
// anywhere. Well-formed means as Unicode has it: the shortest form, no surrogate, nothing above
// U+10FFFF. Values and bytes only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::utf8 {

inline constexpr char32_t replacementCharacter = 0xFFFD;
inline constexpr char32_t highestCodePoint = 0x10FFFF;
inline constexpr std::size_t longestForm = 4;

// A code point's bytes, at most four.
struct Encoded {
    char bytes[longestForm] = {};
    std::uint8_t length = 0;
    constexpr std::string_view view() const { return {bytes, length}; }
};

// The bytes of a code point; a surrogate or a value above U+10FFFF gives U+FFFD's.
constexpr Encoded encode(char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > highestCodePoint) c = replacementCharacter;
    Encoded e;
    const auto put = [&e](std::uint32_t byte) { e.bytes[e.length++] = static_cast<char>(byte); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
    return e;
}

inline void append(std::string& out, char32_t c) { out += encode(c).view(); }

// Each byte of a Latin-1 text as the character of the same number.
std::string fromLatin1(std::string_view bytes);

// What starts a text.
enum class Status {
    Complete,    // a whole well-formed character: `length` bytes, `codePoint`
    Incomplete,  // the text ends inside a character that may still be well-formed
    Malformed,   // no character: `length` bytes (at least 1) are to be dropped, and the byte
                 // after them read afresh
};

struct Step {
    Status status = Status::Malformed;
    std::size_t length = 0;
    char32_t codePoint = replacementCharacter;
};

// The character at the start of a text that is not empty.
Step first(std::string_view text);

// A text's characters as the decoder sees a stream: a byte at a time, in any cuts.
class Decoder {
public:
    enum class Result {
        Pending,    // inside a character: the byte is taken
        Character,  // the byte ends a character: `codePoint()`
        Malformed,  // the bytes taken so far are no character and are dropped; the byte itself
                    // was not taken (`Decoder::take` again) unless `taken()` says so
    };

    Result take(unsigned char byte);
    char32_t codePoint() const { return codePoint_; }
    // Whether the last Malformed took its byte (a byte that can start nothing).
    bool taken() const { return taken_; }
    // Whether a character has begun and not ended.
    bool pending() const { return needed_ > 0; }
    // The bytes of the character begun so far.
    std::size_t pendingLength() const { return seen_; }
    void reset() { *this = Decoder{}; }

private:
    char32_t codePoint_ = 0;
    std::uint8_t needed_ = 0;                // continuation bytes still to come
    std::uint8_t seen_ = 0;                  // bytes of the character so far
    std::uint8_t low_ = 0x80, high_ = 0xBF;  // the range of the next continuation byte
    bool taken_ = false;
};

}  // namespace kestrova::utf8
