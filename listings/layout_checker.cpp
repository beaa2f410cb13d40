// LayoutChecker: the record block of one field printed by the engine's own record layout on a
// scratch screen, and the cursor before and after each part compared.
#include "listings/layout_checker.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "listings/plural.hpp"
#include "terminal/cell_grid.hpp"

namespace kestrova {

void LayoutChecker::checkField(FileRole role, int field, const std::string& text,
                               FileProblems& problems) {
    ListingRecord record;
    fieldText(record, role) = text;
    parts_.clear();
    screen_.locate(1, 1);
    printRecordBlock(screen_, def_, record,
                     [this](const PrintedPart& part) { parts_.push_back(part); });

    using Kind = RecordPart::Kind;
    const auto printed = std::find_if(parts_.begin(), parts_.end(), [&](const PrintedPart& p) {
        return p.part.kind == Kind::Field && p.part.role == role;
    });
    if (printed == parts_.end()) return;
    const std::string what =
        std::string(roleName(role)) + " of " + plural(text.size(), "character", "characters");
    const bool movesCursor = std::any_of(text.begin(), text.end(), [](char c) {
        return TextScreen::isControl(static_cast<std::uint8_t>(c));
    });
    const int row = printed->before.row;

    if (printed->after.row != row) {
        if (movesCursor)
            problems.add(
                role == FileRole::Note ? ProblemKind::NoteTooLong : ProblemKind::DoesNotFit, field,
                0,
                std::string(roleName(role)) +
                    " holds a line end or control byte that takes it off its row");
        else if (role == FileRole::Note)
            problems.add(ProblemKind::NoteTooLong, field, 0,
                         what + " is longer than one row of " + std::to_string(screenColumns));
        else
            problems.add(ProblemKind::DoesNotFit, field, 0,
                         what + " does not fit in columns " +
                             std::to_string(printed->before.column) + " to " +
                             std::to_string(screenColumns) + " and goes onto the next row");
        return;
    }

    // The tabs that follow it on the record line, up to the next field.
    const auto tabs = printed + 1;
    const auto afterTabs = std::find_if(
        tabs, parts_.end(), [](const PrintedPart& p) { return p.part.kind != Kind::Tab; });
    if (tabs == afterTabs) return;  // the last part of its line
    const std::string next = afterTabs != parts_.end() && afterTabs->part.kind == Kind::Field
                                 ? std::string(roleName(afterTabs->part.role))
                                 : std::string("next column");
    const bool leavesRow =
        std::any_of(tabs, afterTabs, [&](const PrintedPart& p) { return p.after.row != row; });
    const int column = tabColumn(def_, tabs->part.role);
    if (leavesRow)
        problems.add(ProblemKind::PushesNextColumn, field, 0,
                     what + " pushes the " + next + " onto the next row");
    else if (printed->after.column == column)
        problems.add(ProblemKind::NoBlankBefore, field, 0,
                     what + " ends in column " + std::to_string(column - 1) +
                         ", with no blank before column " + std::to_string(column));
}

}  // namespace kestrova
