// The record block of a listing page: the parts of the record line by line form, the note line
// and the separator, printed in one place for the engine and for the data checker. Never reads a
// file; where a part lands is left to the screen's fit and tab rules.
#pragma once

#include <functional>
#include <string_view>

#include "listings/listing_def.hpp"
#include "terminal/cell_grid.hpp"

namespace kestrova {

class TextScreen;

// The line of 70 hyphens that ends every record block.
inline constexpr std::string_view separatorLine =
    "----------------------------------------------------------------------";
static_assert(separatorLine.size() == 70);

// One part of a record block. A Field part prints the record's text of `role`; a Tab part
// moves to the column of `role` (Address: addressColumn, Phone: phoneColumn).
struct RecordPart {
    enum class Kind { Field, Tab, Separator };
    Kind kind = Kind::Field;
    FileRole role = FileRole::Name;
};

// The parts of the record line of a line form, in the order printed; the line is ended after
// the last one.
constexpr FixedList<RecordPart, 5> recordLineParts(LineForm form) {
    using Kind = RecordPart::Kind;
    constexpr RecordPart name{Kind::Field, FileRole::Name};
    constexpr RecordPart address{Kind::Field, FileRole::Address};
    constexpr RecordPart phone{Kind::Field, FileRole::Phone};
    constexpr RecordPart toAddress{Kind::Tab, FileRole::Address};
    constexpr RecordPart toPhone{Kind::Tab, FileRole::Phone};
    switch (form) {
    case LineForm::NameAddressPhone: return {name, toAddress, address, toPhone, phone};
    case LineForm::NameAddress: return {name, toAddress, address};
    // The tab to the address column is made although nothing is printed there.
    case LineForm::NamePhone: return {name, toAddress, toPhone, phone};
    }
    return {};
}

// The column a Tab part of `role` moves to.
constexpr int tabColumn(const ListingDef& def, FileRole role) {
    return role == FileRole::Phone ? def.phoneColumn : def.addressColumn;
}

// What one printed part did: the cursor before and after it (after a line's last part, before
// the line end).
struct PrintedPart {
    RecordPart part;
    Position before;
    Position after;
};
using PartObserver = std::function<void(const PrintedPart&)>;

// Prints one record block: the record line by the listing's line form, the note line when the
// listing has notes (an empty note gives an empty row), the separator line. Every field is
// printed exactly as read. `observe`, when given, is told of each part as it is printed.
void printRecordBlock(TextScreen& screen, const ListingDef& def, const ListingRecord& record,
                      const PartObserver& observe = {});

}  // namespace kestrova
