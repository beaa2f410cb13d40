// KeyDecoder: terminal byte strings to keys, with time injected.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace kestrova {

std::ostream& operator<<(std::ostream& os, const Key& key) {
    return os << "Key{" << static_cast<int>(key.kind) << "," << static_cast<int>(key.byte) << "}";
}

namespace {

constexpr Key k(KeyKind kind, std::uint8_t byte = 0) { return Key{kind, byte}; }
constexpr Key b(char c) { return Key{KeyKind::Byte, static_cast<std::uint8_t>(c)}; }
constexpr Key fn(int n) { return Key{KeyKind::Function, static_cast<std::uint8_t>(n)}; }
constexpr Key alt(char c) { return Key{KeyKind::Alt, static_cast<std::uint8_t>(c)}; }
constexpr Key other = Key{KeyKind::Other, 0};
constexpr Key up = Key{KeyKind::Up, 0}, down = Key{KeyKind::Down, 0};
constexpr Key left = Key{KeyKind::Left, 0}, right = Key{KeyKind::Right, 0};
constexpr Key home = Key{KeyKind::Home, 0}, end = Key{KeyKind::End, 0};
constexpr Key escape = Key{KeyKind::Escape, 0};

std::vector<Key> takeAll(KeyDecoder& decoder) {
    std::vector<Key> keys;
    while (std::optional<Key> key = decoder.take()) keys.push_back(*key);
    return keys;
}

struct Case {
    std::string_view bytes;
    std::vector<Key> keys;
    // The last keys are only decided by the Esc timeout (a lone Esc, an unfinished sequence).
    std::size_t decidedByTimeout = 0;
};

template <typename MakeDecoder>
void expectCasesWith(const std::vector<Case>& cases, MakeDecoder makeDecoder) {
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        KeyDecoder decoder = makeDecoder();
        decoder.feed(c.bytes);
        std::vector<Key> keys = takeAll(decoder);
        ASSERT_EQ(keys.size() + c.decidedByTimeout, c.keys.size()) << "decided before the timeout";
        decoder.tick(KeyDecoder::escapeTimeoutMs);
        for (Key key : takeAll(decoder)) keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(decoder.pendingBytes(), 0u);

        // Byte by byte, the same keys.
        KeyDecoder slow = makeDecoder();
        std::vector<Key> slowKeys;
        for (char byte : c.bytes) {
            slow.feed(std::string_view(&byte, 1));
            for (Key key : takeAll(slow)) slowKeys.push_back(key);
        }
        slow.tick(KeyDecoder::escapeTimeoutMs);
        for (Key key : takeAll(slow)) slowKeys.push_back(key);
        EXPECT_EQ(slowKeys, c.keys) << "fed byte by byte";
    }
}

void expectCases(const std::vector<Case>& cases, KeyDecoder::Options options = {}) {
    expectCasesWith(cases, [&] { return KeyDecoder(options); });
}

TEST(KeyDecoderTest, Table) {
    expectCases({
        // Single bytes: Backspace is 127 on most terminals and 8 on some; see controlBytes.
        {"\x7f", {k(KeyKind::Backspace)}},
        {"\x08", {k(KeyKind::Backspace)}},
        {"\r", {k(KeyKind::Enter)}},
        {"\n", {b('\n')}},
        {"\t", {k(KeyKind::Tab)}},
        {"\x03", {k(KeyKind::Break)}},
        {std::string_view("\0\x01\x02\x05\x06\x0b\x0e\x12\x15\x1c\x1f", 11),
         {b('\0'), b(1), b(2), b(5), b(6), b(11), b(14), b(18), b(21), b(28), b(31)}},
        {"a1 ~", {b('a'), b('1'), b(' '), b('~')}},
        // Cursor keys: xterm, VTE, tmux (normal and application mode).
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {up, down, right, left}},
        {"\x1bOA\x1bOB\x1bOC\x1bOD", {up, down, right, left}},
        // Home and End: xterm/VTE, application mode, Linux console/tmux/screen, rxvt.
        {"\x1b[H\x1b[F", {home, end}},
        {"\x1bOH\x1bOF", {home, end}},
        {"\x1b[1~\x1b[4~", {home, end}},
        {"\x1b[7~\x1b[8~", {home, end}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {k(KeyKind::Insert), k(KeyKind::Delete), k(KeyKind::PageUp), k(KeyKind::PageDown)}},
        // Function keys: xterm/VTE/tmux, rxvt and old xterm, Linux console.
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {fn(1), fn(2), fn(3), fn(4)}},
        {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {fn(1), fn(2), fn(3), fn(4), fn(5)}},
        {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {fn(1), fn(2), fn(3), fn(4), fn(5)}},
        {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         {fn(6), fn(7), fn(8), fn(9), fn(10), fn(11), fn(12)}},
        // Ctrl with Left/Right/Home/End: xterm modifiers, old xterm/PuTTY, rxvt.
        {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F",
         {k(KeyKind::CtrlLeft), k(KeyKind::CtrlRight), k(KeyKind::CtrlHome), k(KeyKind::CtrlEnd)}},
        {"\x1b[5D\x1b[5C", {k(KeyKind::CtrlLeft), k(KeyKind::CtrlRight)}},
        {"\x1bOd\x1bOc", {k(KeyKind::CtrlLeft), k(KeyKind::CtrlRight)}},
        {"\x1b[7^\x1b[8^", {k(KeyKind::CtrlHome), k(KeyKind::CtrlEnd)}},
        {"\x1b[1;5~\x1b[4;5~", {k(KeyKind::CtrlHome), k(KeyKind::CtrlEnd)}},
        {"\x1bO5D", {k(KeyKind::CtrlLeft)}},
        // st with its keypad in normal mode: Del, Ins, Ctrl+End, and their Shift forms (Shift
        // with Del, Ins, End, Home); so ESC [ P is Del, and no longer F1.
        {"\x1b[P\x1b[4h\x1b[J", {k(KeyKind::Delete), k(KeyKind::Insert), k(KeyKind::CtrlEnd)}},
        {"\x1b[2K\x1b[4l\x1b[K\x1b[2J", {k(KeyKind::Delete), k(KeyKind::Insert), end, home}},
        // Shift alone gives the plain key (rxvt's forms too); Ctrl+Up has no meaning.
        {"\x1b[1;2A\x1b[a\x1b[d\x1b[3$", {up, up, left, k(KeyKind::Delete)}},
        {"\x1b[1;5A\x1bOa\x1b[2^", {other, other, other}},
        // Alt with anything, and function keys with any modifier, are keys without a meaning.
        {"\x1b[1;3D\x1b[1;9C\x1b[1;5P\x1b[15;2~\x1bO2P", {other, other, other, other, other}},
        // Alt with a letter; Alt with other bytes.
        {"\x1bx\x1bQ\x1b"
         "1\x1b.",
         {alt('x'), alt('Q'), other, other}},
        // Unknown sequences are swallowed whole, never leaving "[..." in a line.
        {"\x1b[99~x", {other, b('x')}},
        {"\x1b[200~ab", {other, b('a'), b('b')}},
        {"\x1b[1;2;3;4;5;6;7;8;9;10qz", {other, b('z')}},
        {"\x1b[Zz", {other, b('z')}},
        {"\x1b[[Fz", {other, b('z')}},
        {"\x1bO~z", {other, b('z')}},
        // Reports and replies the terminal sends unasked are dropped: focus, private forms.
        {"\x1b[I\x1b[O\x1b[?1;2c\x1b[<0;3;4M\x1b[2 q", {}},
        // The keypad in application mode types its characters.
        {"\x1bOp\x1bOy\x1bOk\x1bOM", {b('0'), b('9'), b('+'), k(KeyKind::Enter)}},
        // A byte outside the grammar breaks a sequence off and is decoded itself.
        {"\x1b[1\r", {other, k(KeyKind::Enter)}},
        {"\x1b[1;\x1b[A", {other, up}},
        // Esc: alone (after the timeout), twice, before a control byte, before rxvt's Alt+arrow.
        {"\x1b", {escape}, 1},
        {"\x1b\x1b", {escape, escape}, 1},
        {"\x1b\r", {escape, k(KeyKind::Enter)}},
        {"\x1b\x1b[A", {escape, up}},
        // Unfinished sequences are decided by the timeout.
        {"\x1bO", {alt('O')}, 1},
        {"\x1b[", {other}, 1},
        {"\x1b[1;5", {other}, 1},
        {"\x1b[[", {other}, 1},
        {"a\x1b", {b('a'), escape}, 1},
        // UTF-8: characters with a code page byte give it; others give a key without a byte.
        {"é", {k(KeyKind::Byte, 130)}},
        {"█░", {k(KeyKind::Byte, 219), k(KeyKind::Byte, 176)}},
        {"\xc2\xa0", {k(KeyKind::Byte, 255)}},
        {"€😀a", {other, other, b('a')}},
        {"←☺", {other, other}},  // the glyphs of bytes 27 and 1 never type a control byte
        // Invalid UTF-8 costs one key and never the next character.
        {"\xff\x80\xc0\xc1\xf5"
         "a",
         {other, other, other, other, other, b('a')}},
        {"\xc3"
         "a",
         {other, b('a')}},
        {"\xe2\x82"
         "a",
         {other, b('a')}},
        {"\xed\xa0\x80", {other, other, other}},             // an encoded surrogate
        {"\xe0\x80\x80", {other, other, other}},             // an overlong form
        {"\xf4\x90\x80\x80", {other, other, other, other}},  // beyond U+10FFFF
        {"\xe2\x82", {other}, 1},
        {"\xc3\x1b[A", {other, up}},
    });
}

// Mouse reports of every form are dropped whole, whatever their bytes, and the keys around
// them are kept. An old-form report cut off by the timeout is dropped too.
TEST(KeyDecoderTest, MouseReportsAreDroppedWhole) {
    const std::vector<Case> cases = {
        {"1\x1b[M !!2", {b('1'), b('2')}},  // old form: button, column, row + 32
        {"\x1b[M\x23\xff\xfe"
         "5",
         {b('5')}},                                 // positions beyond 95 as bytes over 127
        {"\x1b[M\x1b[A", {}},                       // the three bytes are taken as they come
        {"\x1b[<0;12;5M\x1b[<0;12;5mx", {b('x')}},  // SGR press and release
        {"\x1b[<64;200;100M", {}},                  // SGR wheel
        {"\x1b[32;12;5Mx", {b('x')}},               // urxvt
        {"\x1b[M !", {}, 0},                        // cut off
    };
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8);
        expectCases(cases, KeyDecoder::Options{.utf8 = utf8});
    }
}

// Control strings (replies to a query, or one pasted) are dropped whole, however they end, and
// the keys around them are kept. The introducer alone is the key those two bytes are typed.
TEST(KeyDecoderTest, ControlStringsAreDroppedWhole) {
    const std::vector<Case> cases = {
        {"1\x1bP1$r0m\x1b\\2", {b('1'), b('2')}},                  // DCS, a DECRQSS reply
        {"\x1b]11;rgb:0000/0000/0000\x1b\\x", {b('x')}},           // OSC ended by ST
        {"\x1b]0;title\x07x", {b('x')}},                           // ... and by BEL
        {"\x1bXsos\x1b\\\x1b^pm\x1b\\\x1b_apc\x1b\\x", {b('x')}},  // SOS, PM, APC
        {"\x1bPq#0;2;0;0;0\x18x", {b('x')}},                       // CAN cancels one
        {"\x1b]11;rgb:00\x1b[Ax", {up, b('x')}},                   // an ESC ends it
        {"\x1b]\r\x03\x1b\\", {}},                                 // control bytes inside
        {"\x1bP", {alt('P')}, 1},
        {"\x1bX", {alt('X')}, 1},
        {"\x1b]", {other}, 1},
        {"\x1bP\x1b[A", {alt('P'), up}},
        {"\x1b]11;rgb:0000/0000/0000", {}},  // never ended: the silence after it ends it
        {"\x1b]11;rgb\x1b", {}},             // ... half an ST included
    };
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8);
        expectCases(cases, KeyDecoder::Options{.utf8 = utf8});
    }

    // However long one is, it holds no memory and swallows no key typed after its silence.
    KeyDecoder decoder;
    decoder.feed("a\x1b]");
    for (int i = 0; i < 1000; ++i) decoder.feed(std::string(100, 'x'));
    EXPECT_LE(decoder.pendingBytes(), 1u);
    EXPECT_EQ(decoder.msUntilTimeout(), KeyDecoder::escapeTimeoutMs);
    decoder.tick(KeyDecoder::escapeTimeoutMs);
    decoder.feed("b");
    EXPECT_EQ(takeAll(decoder), (std::vector<Key>{b('a'), b('b')}));
}

// What one decoder read and did not hand out goes on in another, in order.
TEST(KeyDecoderTest, ResumesWhereAnotherStopped) {
    KeyDecoder first;
    first.feed("ab\x1b[");
    EXPECT_EQ(first.take(), b('a'));
    const KeyDecoder::Unread unread = first.unread();
    EXPECT_EQ(unread, (KeyDecoder::Unread{{b('b')}, "\x1b["}));
    KeyDecoder next;
    next.resumeWith(unread);
    next.feed("Dc");
    EXPECT_EQ(takeAll(next), (std::vector<Key>{b('b'), left, b('c')}));

    // Bytes inside a control string are no keys to pass on.
    KeyDecoder inString;
    inString.feed("x\x1b]11;rgb:0000\x1b");
    EXPECT_EQ(inString.unread(), (KeyDecoder::Unread{{b('x')}, ""}));
}

// The key strings of a terminal's entry give a meaning to what the built-in table does not know;
// where the two disagree the built-in rows hold, for entries that are wrong.
TEST(KeyDecoderTest, EntryKeyStrings) {
    TerminalCapabilities terminal;
    terminal.keys = {
        {"\x1b[99~", k(KeyKind::Delete)},
        {"\x1b[[Z", fn(5)},
        {"\x1b[3~", k(KeyKind::Insert)},  // wrong: the built-in Del holds
        {"\x1b[9~x", home},               // longer than the sequence the grammar sees
        {"\x1bOd", k(KeyKind::End)},      // wrong: rxvt's Ctrl+Left holds
    };
    expectCasesWith(
        {
            {"\x1b[99~\x1b[[Z", {k(KeyKind::Delete), fn(5)}},
            {"\x1b[3~\x1bOd", {k(KeyKind::Delete), k(KeyKind::CtrlLeft)}},
            {"\x1b[9~x", {home}},
            {"\x1b[9~y", {other, b('y')}},
            {"\x1b[9~", {other}, 1},  // might still become the longer row
            {"\x1b[98~", {other}},
        },
        [&] { return KeyDecoder(terminal); });
}

// Without UTF-8 each byte above 127 is a Latin-1 character.
TEST(KeyDecoderTest, Latin1Input) {
    expectCases({{"\xe9\xa0\x80", {k(KeyKind::Byte, 130), k(KeyKind::Byte, 255), other}}},
                KeyDecoder::Options{.utf8 = false});
}

TEST(KeyDecoderTest, LoneEscapeAfterTimeout) {
    KeyDecoder decoder;
    decoder.feed("\x1b");
    EXPECT_EQ(decoder.msUntilTimeout(), KeyDecoder::escapeTimeoutMs);
    decoder.tick(49);
    EXPECT_EQ(decoder.take(), std::nullopt);
    EXPECT_EQ(decoder.msUntilTimeout(), 1);
    decoder.tick(1);
    EXPECT_EQ(decoder.take(), escape);
    EXPECT_EQ(decoder.take(), std::nullopt);
    EXPECT_EQ(decoder.msUntilTimeout(), std::nullopt);
}

// A byte arriving before the timeout starts the silence again; a sequence whose bytes come
// apart within the timeout is still one key.
TEST(KeyDecoderTest, SlowSequenceWithinTimeout) {
    KeyDecoder decoder;
    decoder.feed("\x1b");
    decoder.tick(40);
    decoder.feed("[");
    decoder.tick(40);
    EXPECT_EQ(decoder.take(), std::nullopt);
    decoder.feed("D");
    EXPECT_EQ(decoder.take(), left);
    EXPECT_EQ(decoder.take(), std::nullopt);
}

TEST(KeyDecoderTest, FinishDecidesAtOnce) {
    KeyDecoder decoder;
    decoder.feed("x\x1b");
    decoder.finish();
    EXPECT_EQ(takeAll(decoder), (std::vector<Key>{b('x'), escape}));
}

TEST(KeyDecoderTest, ClearDropsEverything) {
    KeyDecoder decoder;
    decoder.feed("abc\x1b[1;");
    decoder.clear();
    EXPECT_EQ(decoder.take(), std::nullopt);
    EXPECT_EQ(decoder.pendingBytes(), 0u);
    decoder.feed("A");
    EXPECT_EQ(decoder.take(), b('A'));
}

// A paste arrives in pieces; each piece's keys are the same as those of the whole.
TEST(KeyDecoderTest, LongPasteInPieces) {
    std::string paste;
    for (int i = 0; i < 10000; ++i) paste += static_cast<char>('a' + i % 26);
    paste += "é\x1b[D";
    KeyDecoder decoder;
    for (std::size_t at = 0; at < paste.size(); at += 1000) {
        decoder.feed(std::string_view(paste).substr(at, 1000));
    }
    std::vector<Key> keys = takeAll(decoder);
    ASSERT_EQ(keys.size(), 10002u);
    EXPECT_EQ(keys[9999], b('a' + 9999 % 26));
    EXPECT_EQ(keys[10000], k(KeyKind::Byte, 130));
    EXPECT_EQ(keys[10001], left);
}

// A sequence that never ends is cut off at its longest length, so nothing waits forever.
TEST(KeyDecoderTest, EndlessParametersAreCutOff) {
    KeyDecoder decoder;
    decoder.feed("\x1b[" + std::string(100, '1'));
    EXPECT_LT(decoder.pendingBytes(), KeyDecoder::longestSequence);
    EXPECT_EQ(decoder.take(), other);
}

}  // namespace
}  // namespace kestrova
