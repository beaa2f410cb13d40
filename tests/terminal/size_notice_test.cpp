// The notice as the console shows it: the size lines, and how to leave below them wherever a
// wording of it fits the rows left; never wider or taller than the window.
#include "terminal/size_notice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

using Lines = std::vector<std::string>;

TEST(Notice, SaysHowToLeaveWhereRowsAreLeft) {
    EXPECT_EQ(noticeLines(80, 24),
              (Lines{"Please make the window at least 80 by 25 (it is 80 by 24).",
                     "Press Ctrl+C to leave."}));
    EXPECT_EQ(noticeLines(20, 5), (Lines{"Please make the", "window at least 80",
                                         "by 25 (it is 20 by", "5).", "Ctrl+C leaves."}));
    // No row left, or none wide enough: the size alone, as it fits.
    EXPECT_EQ(noticeLines(20, 4), sizeNoticeLines(20, 4));
    EXPECT_EQ(noticeLines(7, 2), (Lines{"80x25", "(7x2)"}));
    EXPECT_TRUE(noticeLines(4, 3).empty());
    for (int columns = 1; columns <= 100; ++columns) {
        for (int rows = 1; rows <= 30; ++rows) {
            const Lines lines = noticeLines(columns, rows);
            const Lines size = sizeNoticeLines(columns, rows);
            EXPECT_LE(lines.size(), static_cast<std::size_t>(rows));
            ASSERT_GE(lines.size(), size.size());
            EXPECT_TRUE(std::equal(size.begin(), size.end(), lines.begin()));
            for (const std::string& line : lines)
                EXPECT_LE(line.size(), static_cast<std::size_t>(columns));
        }
    }
}

}  // namespace
}  // namespace kestrova
