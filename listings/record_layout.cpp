// printRecordBlock: the record line, the note line and the separator of one record, printed
// part by part. Never measures a field: the screen's fit and tab rules place every part.
#include "listings/record_layout.hpp"

#include "runtime/text_screen.hpp"

namespace kestrova {

void printRecordBlock(TextScreen& screen, const ListingDef& def, const ListingRecord& record,
                      const PartObserver& observe) {
    auto print = [&](RecordPart part) {
        const Position before = screen.cursor();
        switch (part.kind) {
        case RecordPart::Kind::Field: screen.printText(fieldText(record, part.role), false); break;
        case RecordPart::Kind::Tab: screen.tab(tabColumn(def, part.role)); break;
        case RecordPart::Kind::Separator: screen.printText(separatorLine, false); break;
        }
        if (observe) observe(PrintedPart{part, before, screen.cursor()});
    };

    for (const RecordPart& part : recordLineParts(def.lineForm)) print(part);
    screen.lineEnd();
    if (def.hasFile(FileRole::Note)) {
        print(RecordPart{RecordPart::Kind::Field, FileRole::Note});
        screen.lineEnd();
    }
    print(RecordPart{RecordPart::Kind::Separator});
    screen.lineEnd();
}

}  // namespace kestrova
