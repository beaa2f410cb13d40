// TerminalReplies, as the key decoder meets them among the keys: the cursor position reports
// and the tab stop report, taken apart from the keys around them.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace kestrova {

std::ostream& operator<<(std::ostream& os, const Key& key) {
    return os << "Key{" << static_cast<int>(key.kind) << "," << static_cast<int>(key.byte) << "}";
}

namespace {

constexpr Key b(char c) { return Key{KeyKind::Byte, static_cast<std::uint8_t>(c)}; }
constexpr Key up = Key{KeyKind::Up, 0};

std::vector<Key> takeAll(KeyDecoder& decoder) {
    std::vector<Key> keys;
    while (std::optional<Key> key = decoder.take()) keys.push_back(*key);
    return keys;
}

// A tab stop report is the one control string kept: its columns, taken apart from the keys.
TEST(TerminalRepliesTest, TabStopReport) {
    struct ReportCase {
        std::string bytes;
        std::optional<std::vector<int>> columns;
    };
    const ReportCase cases[] = {
        {"\x1bP2$u9/17/25/33\x1b\\", std::vector<int>{9, 17, 25, 33}},
        {"\x1bP2$u5\x07", std::vector<int>{5}},
        {"\x1bP2$u\x1b\\", std::vector<int>{}},  // no stops at all
        {"\x1bP2$u9/x\x1b\\", std::nullopt},
        {"\x1bP2$u17/9\x1b\\", std::nullopt},
        {"\x1bP2$u9//17\x1b\\", std::nullopt},
        {"\x1bP2$u0/9\x1b\\", std::nullopt},
        {"\x1bP2$u9/17\x18", std::nullopt},    // cancelled
        {"\x1bP2$u9/17\x1b[A", std::nullopt},  // broken off
        {"\x1bP1$r9/17\x1b\\", std::nullopt},  // another DCS
        {"\x1b]2$u9/17\x1b\\", std::nullopt},  // not a DCS
        {"\x1bP2$u" + std::string(KeyDecoder::longestTabStopReport + 1, '9') + "\x1b\\",
         std::nullopt},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 20)));
        KeyDecoder decoder;
        decoder.feed("a" + c.bytes + "b");
        EXPECT_EQ(decoder.takeTabStopReport(), c.columns);
        EXPECT_EQ(decoder.takeTabStopReport(), std::nullopt);
        std::vector<Key> keys = takeAll(decoder);
        const bool brokenOff = c.bytes.ends_with("\x1b[A");
        EXPECT_EQ(keys, brokenOff ? (std::vector<Key>{b('a'), up, b('b')})
                                  : (std::vector<Key>{b('a'), b('b')}));
    }
    // In pieces, as a wide window's report comes.
    std::string report = "\x1bP2$u";
    for (int column = 9; column <= 1400; column += 8) report += std::to_string(column) + "/";
    report.back() = '\x1b';
    report += "\\";
    KeyDecoder decoder;
    for (std::size_t at = 0; at < report.size(); at += 7) decoder.feed(report.substr(at, 7));
    const std::optional<std::vector<int>> columns = decoder.takeTabStopReport();
    ASSERT_TRUE(columns.has_value());
    EXPECT_EQ(columns->size(), 174u);
    EXPECT_EQ(columns->back(), 1393);
}

// A cursor position report is taken apart from the keys around it.
TEST(TerminalRepliesTest, CursorReport) {
    KeyDecoder decoder;
    decoder.feed("a\x1b[12;34Rb\x1b[");
    EXPECT_EQ(decoder.takeCursorReports(), (std::vector<Position>{{12, 34}}));
    EXPECT_TRUE(decoder.takeCursorReports().empty());
    decoder.feed("5;1R");
    EXPECT_EQ(decoder.takeCursorReports(), (std::vector<Position>{{5, 1}}));
    EXPECT_EQ(takeAll(decoder), (std::vector<Key>{b('a'), b('b')}));

    // All of them in order, for a request that is answered twice; only the last few are kept.
    decoder.feed("\x1b[1;2R\x1b[3;4R");
    EXPECT_EQ(decoder.takeCursorReports(), (std::vector<Position>{{1, 2}, {3, 4}}));
    EXPECT_TRUE(decoder.takeCursorReports().empty());
    for (int i = 1; i <= 10; ++i) decoder.feed("\x1b[" + std::to_string(i) + ";1R");
    const std::vector<Position> kept = decoder.takeCursorReports();
    ASSERT_EQ(kept.size(), KeyDecoder::keptCursorReports);
    EXPECT_EQ(kept.back(), (Position{10, 1}));
}

}  // namespace
}  // namespace kestrova
