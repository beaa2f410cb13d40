// The code page 437 tables: glyphs shown for cell bytes, bytes taken from typed characters.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/cp437.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/utf8.hpp"

namespace kestrova {
namespace {

// Decodes one UTF-8 character; -1 when the text is not exactly one well-formed character.
long decodeOne(std::string_view s) {
    if (s.empty()) return -1;
    const utf8::Step character = utf8::first(s);
    if (character.status != utf8::Status::Complete || character.length != s.size()) return -1;
    return static_cast<long>(character.codePoint);
}

TEST(Cp437Test, KnownGlyphs) {
    struct Case {
        std::uint8_t byte;
        std::string_view glyph;
    };
    constexpr Case cases[] = {
        {0, " "},   {32, " "},  {1, "☺"},   {7, "•"},   {10, "◙"},  {13, "♪"},
        {27, "←"},  {65, "A"},  {127, "⌂"}, {128, "Ç"}, {130, "é"}, {176, "░"},
        {196, "─"}, {201, "╔"}, {219, "█"}, {225, "ß"}, {227, "π"}, {254, "■"},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437Glyph(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437Test, EveryGlyphIsOnePrintableCharacter) {
    for (int b = 0; b < 256; ++b) {
        const long c = decodeOne(cp437Glyph(static_cast<std::uint8_t>(b)));
        ASSERT_GE(c, 0x20) << b;
        EXPECT_FALSE(c >= 0x7F && c < 0xA0) << b;
        EXPECT_EQ(c, static_cast<long>(cp437CodePoint(static_cast<std::uint8_t>(b)))) << b;
    }
}

// Typing a glyph of bytes 128-255 gives that byte back, through the code point table and through
// the key decoder's UTF-8 path alike.
TEST(Cp437Test, TypedCharactersRoundTrip) {
    for (int b = 128; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        EXPECT_EQ(cp437FromCodePoint(cp437CodePoint(byte)), byte) << b;
        KeyDecoder decoder;
        decoder.feed(cp437Glyph(byte));
        EXPECT_EQ(decoder.take(), (Key{KeyKind::Byte, byte})) << b;
        EXPECT_EQ(decoder.take(), std::nullopt) << b;
    }
    for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_EQ(cp437FromCodePoint(c), std::uint8_t(c));
}

// The picture glyphs of control bytes never type a control byte; characters outside the code
// page give nothing.
TEST(Cp437Test, TypedCharactersWithoutAByte) {
    for (int b : {1, 7, 8, 13, 27, 31, 127}) {
        EXPECT_EQ(cp437FromCodePoint(cp437CodePoint(static_cast<std::uint8_t>(b))), std::nullopt)
            << b;
    }
    for (char32_t c : {U'\0', U'\x1b', U'\x7f', U'\x85', U'€', U'β', U'😀'}) {
        EXPECT_EQ(cp437FromCodePoint(c), std::nullopt) << std::uint32_t(c);
    }
}

}  // namespace
}  // namespace kestrova
