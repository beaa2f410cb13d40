// LayoutChecker: where the fields of one data file land on a listing page. Each field is
// printed alone in a record block on a scratch screen, the other fields empty, so every field
// is seen from its own column; the rows it reaches are looked at. Never reads a file and never
// draws on the guide's screen.
#pragma once

#include <string>
#include <vector>

#include "listings/check_report.hpp"
#include "listings/listing_def.hpp"
#include "listings/record_layout.hpp"
#include "runtime/text_screen.hpp"

namespace kestrova {

class LayoutChecker {
public:
    explicit LayoutChecker(const ListingDef& def) : def_(def) {}

    // Adds a problem for field number `field` (1-based) of the file of `role`, holding `text`,
    // when it does not stay on its row, pushes the next column onto another row, or runs up to
    // the next column with no blank between.
    void checkField(FileRole role, int field, const std::string& text, FileProblems& problems);

private:
    using PartIterator = std::vector<PrintedPart>::const_iterator;
    // The field being checked, and its part among those printed.
    struct FieldOnPage {
        FileRole role;
        int field;
        const std::string& text;
        PartIterator printed;
        std::string what() const;
    };

    void printAlone(FileRole role, const std::string& text);
    void reportLeftRow(const FieldOnPage& seen, FileProblems& problems) const;
    void checkTabsAfter(const FieldOnPage& seen, FileProblems& problems) const;

    const ListingDef& def_;
    TextScreen screen_;
    std::vector<PrintedPart> parts_;
};

}  // namespace kestrova
