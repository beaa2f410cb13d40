// The UTF-8 codec: encoding, the character at a text's start, and the stream decoder that
// must give the same characters however its input is cut.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/utf8.hpp"

namespace kestrova::utf8 {
namespace {

TEST(Utf8, EncodesEachLengthAndReplacesWhatIsNoCharacter) {
    struct Case {
        char32_t codePoint;
        std::string_view bytes;
    };
    constexpr Case cases[] = {
        {U'A', "A"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x2500, "\xE2\x94\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode(c.codePoint).view(), c.bytes) << unsigned(c.codePoint);
    EXPECT_EQ(fromLatin1("a\xE9\xFF"), "a\xC3\xA9\xC3\xBF");
}

TEST(Utf8, FirstCharacterOfAText) {
    struct Case {
        std::string_view text;
        Status status;
        std::size_t length;
        char32_t codePoint;
    };
    const Case cases[] = {
        {"A", Status::Complete, 1, U'A'},
        {"\xC3\xA9x", Status::Complete, 2, 0xE9},
        {"\xF4\x8F\xBF\xBF", Status::Complete, 4, 0x10FFFF},
        {"\xE2\x94", Status::Incomplete, 2, replacementCharacter},
        {"\x80", Status::Malformed, 1, replacementCharacter},              // a lone continuation
        {"\xC0\xAF", Status::Malformed, 1, replacementCharacter},          // an overlong lead
        {"\xE0\x80\x80", Status::Malformed, 1, replacementCharacter},      // overlong three bytes
        {"\xED\xA0\x80", Status::Malformed, 1, replacementCharacter},      // a surrogate
        {"\xF4\x90\x80\x80", Status::Malformed, 1, replacementCharacter},  // above U+10FFFF
        {"\xE2\x94x", Status::Malformed, 2, replacementCharacter},         // cut short by 'x'
        {"\xFF", Status::Malformed, 1, replacementCharacter},
    };
    for (const Case& c : cases) {
        const Step step = first(c.text);
        EXPECT_EQ(step.status, c.status) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(step.length, c.length) << testing::PrintToString(std::string(c.text));
        if (c.status == Status::Complete) {
            EXPECT_EQ(step.codePoint, c.codePoint);
        }
    }
}

// The characters of a text, malformed bytes as U+FFFD, fed in pieces of `piece` bytes.
std::u32string decodeInPieces(std::string_view text, std::size_t piece) {
    std::u32string out;
    Decoder decoder;
    for (std::size_t start = 0; start < text.size(); start += piece) {
        for (const char c : text.substr(start, piece)) {
            const auto byte = static_cast<unsigned char>(c);
            for (;;) {
                const Decoder::Result result = decoder.take(byte);
                if (result == Decoder::Result::Character) out += decoder.codePoint();
                if (result != Decoder::Result::Malformed) break;
                out += replacementCharacter;
                if (decoder.taken()) break;
            }
        }
    }
    if (decoder.pending()) out += replacementCharacter;
    return out;
}

TEST(Utf8, TheStreamDecoderDoesNotDependOnTheCuts) {
    const std::string_view text = "a\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80\x80\xE2\x94z\xC3";
    const std::u32string expected = {U'a',
                                     0xE9,
                                     0x2500,
                                     0x1F600,
                                     replacementCharacter,
                                     replacementCharacter,
                                     U'z',
                                     replacementCharacter};
    for (std::size_t piece = 1; piece <= text.size(); ++piece)
        EXPECT_EQ(decodeInPieces(text, piece), expected) << piece;
}

}  // namespace
}  // namespace kestrova::utf8
