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
    printAlone(role, text);
    const auto printed = std::find_if(parts_.begin(), parts_.end(), [&](const PrintedPart& p) {
        return p.part.kind == RecordPart::Kind::Field && p.part.role == role;
    });
    if (printed == parts_.end()) return;  // the line form has no place for it
    const FieldOnPage seen{role, field, text, printed};
    if (printed->after.row != printed->before.row) reportLeftRow(seen, problems);
    else checkTabsAfter(seen, problems);
}

// The record block with the field alone in it, each part noted as it is printed.
void LayoutChecker::printAlone(FileRole role, const std::string& text) {
    ListingRecord record;
    fieldText(record, role) = text;
    parts_.clear();
    screen_.locate(1, 1);
    printRecordBlock(screen_, def_, record,
                     [this](const PrintedPart& part) { parts_.push_back(part); });
}

// The field, and how many characters it holds, as a problem's text names it.
std::string LayoutChecker::FieldOnPage::what() const {
    return std::string(roleName(role)) + " of " + plural(text.size(), "character", "characters");
}

// The field ended on another row than it began: a control byte in it moved the cursor, or it
// is longer than the room it has.
void LayoutChecker::reportLeftRow(const FieldOnPage& seen, FileProblems& problems) const {
    const bool movesCursor = std::any_of(seen.text.begin(), seen.text.end(), [](char c) {
        return TextScreen::isControl(static_cast<std::uint8_t>(c));
    });
    const bool note = seen.role == FileRole::Note;
    const ProblemKind kind = note ? ProblemKind::NoteTooLong : ProblemKind::DoesNotFit;
    if (movesCursor)
        problems.add(kind, seen.field, 0,
                     std::string(roleName(seen.role)) +
                         " holds a line end or control byte that takes it off its row");
    else if (note)
        problems.add(kind, seen.field, 0,
                     seen.what() + " is longer than one row of " + std::to_string(screenColumns));
    else
        problems.add(kind, seen.field, 0,
                     seen.what() + " does not fit in columns " +
                         std::to_string(seen.printed->before.column) + " to " +
                         std::to_string(screenColumns) + " and goes onto the next row");
}

// The tabs that follow the field on the record line, up to the next field: they may push that
// field onto the next row, or reach its column with no blank before it.
void LayoutChecker::checkTabsAfter(const FieldOnPage& seen, FileProblems& problems) const {
    using Kind = RecordPart::Kind;
    const auto tabs = seen.printed + 1;
    const auto afterTabs = std::find_if(
        tabs, parts_.end(), [](const PrintedPart& p) { return p.part.kind != Kind::Tab; });
    if (tabs == afterTabs) return;  // the last part of its line
    const std::string next = afterTabs != parts_.end() && afterTabs->part.kind == Kind::Field
                                 ? std::string(roleName(afterTabs->part.role))
                                 : std::string("next column");
    const int row = seen.printed->before.row;
    const bool leavesRow =
        std::any_of(tabs, afterTabs, [&](const PrintedPart& p) { return p.after.row != row; });
    const int column = tabColumn(def_, tabs->part.role);
    if (leavesRow)
        problems.add(ProblemKind::PushesNextColumn, seen.field, 0,
                     seen.what() + " pushes the " + next + " onto the next row");
    else if (seen.printed->after.column == column)
        problems.add(ProblemKind::NoBlankBefore, seen.field, 0,
                     seen.what() + " ends in column " + std::to_string(column - 1) +
                         ", with no blank before column " + std::to_string(column));
}

}  // namespace kestrova
