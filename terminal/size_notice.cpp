// The size notice: wordings from the longest to the shortest; the first that fits is shown, and
// below it, where rows are left, the first wording of the way out that fits them.
#include "terminal/size_notice.hpp"

#include <string_view>

namespace kestrova {

namespace {

// How to leave while the notice shows, from the longest to the shortest.
constexpr std::string_view leaveWordings[] = {"Press Ctrl+C to leave.", "Ctrl+C leaves.",
                                              "^C quits"};

// Breaks the text at its blanks into rows of at most `columns`; nothing when a word is longer
// than a row or the rows are more than `rows`.
std::vector<std::string> wrap(std::string_view text, int columns, int rows) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (word.size() > static_cast<std::size_t>(columns)) return {};
        if (!line.empty() && line.size() + 1 + word.size() > static_cast<std::size_t>(columns)) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() > static_cast<std::size_t>(rows)) return {};
    return lines;
}

}  // namespace

std::vector<std::string> sizeNoticeLines(int columns, int rows) {
    if (columns <= 0 || rows <= 0) return {};
    const std::string w = std::to_string(columns);
    const std::string h = std::to_string(rows);
    const std::string wordings[] = {
        "Please make the window at least 80 by 25 (it is " + w + " by " + h + ").",
        "Please make the window 80 by 25 (it is " + w + " by " + h + ").",
        "Need 80 by 25, is " + w + " by " + h + ".",
        "Need 80x25, is " + w + "x" + h,
        "80x25 (" + w + "x" + h + ")",
    };
    for (const std::string& wording : wordings) {
        std::vector<std::string> lines = wrap(wording, columns, rows);
        if (!lines.empty()) return lines;
    }
    return {};
}

std::vector<std::string> noticeLines(int columns, int rows) {
    std::vector<std::string> lines = sizeNoticeLines(columns, rows);
    if (lines.empty()) return lines;
    const int rowsLeft = rows - static_cast<int>(lines.size());
    for (const std::string_view wording : leaveWordings) {
        const std::vector<std::string> leave = wrap(wording, columns, rowsLeft);
        if (leave.empty()) continue;
        lines.insert(lines.end(), leave.begin(), leave.end());
        break;
    }
    return lines;
}

}  // namespace kestrova
