// A rig for listing tests: data files written into the memory file system, the screen taken
// at every key wait between pages (the key wait runs as a recorded child program).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listings/listing_def.hpp"
#include "runtime/run_time_error.hpp"
#include "tests/support/screen_rows.hpp"
#include "tests/support/test_rig.hpp"

namespace kestrova::testing {

inline const std::string separatorRow = screenLine({{1, std::string(70, '-')}});
inline const std::string blankRow = screenLine();

// A data file of one field per line, each line ended by CR LF.
inline std::string dataFile(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields) text += field + "\r\n";
    return text;
}

// The field of record k (1-based) in the generated files: "Name 7", "Address 7", ...
inline std::string generatedField(FileRole role, int k) {
    static constexpr std::string_view words[] = {"Name", "Address", "Phone", "Note"};
    return std::string(words[static_cast<int>(role)]) + " " + std::to_string(k);
}

// Fields 1 to count of a generated file.
inline std::vector<std::string> generatedFields(FileRole role, int count) {
    std::vector<std::string> fields;
    for (int k = 1; k <= count; ++k) fields.push_back(generatedField(role, k));
    return fields;
}

struct ListingRig {
    ListingRig() {
        rig.host.env["COMSPEC"] = "/bin/true";
        rig.host.whileChildRuns = [this] {
            pages.push_back(rig.screen());
            pauseCursors.push_back(rig.screen().cursor());
        };
    }

    void putFile(std::string_view name, const std::vector<std::string>& fields) {
        rig.files.files["/guide/" + std::string(name)] = dataFile(fields);
    }
    void putRaw(std::string_view name, std::string bytes) {
        rig.files.files["/guide/" + std::string(name)] = std::move(bytes);
    }
    // Every present file of the row, with `count` generated fields (recordCount when 0).
    void putListing(const ListingDef& def, int count = 0) {
        if (count == 0) count = def.recordCount;
        for (FileRole role : {FileRole::Name, FileRole::Address, FileRole::Phone, FileRole::Note}) {
            if (def.hasFile(role)) putFile(def.file(role), generatedFields(role, count));
        }
    }
    // Runs the listing and returns the number of the error it raised (0 when it returned).
    int runCatching(void (*run)(Runtime&, const ListingDef&), const ListingDef& def) {
        try {
            run(rig.runtime, def);
        } catch (const RunTimeError& error) {
            return error.number;
        }
        return 0;
    }
    const TextScreen& screen() { return rig.screen(); }

    Rig rig;
    std::vector<TextScreen> pages;       // the screen at each key wait
    std::vector<Position> pauseCursors;  // the cursor at each key wait
};

// Compares rows 1 to 25 of a screen with the expected rows; missing rows are expected blank.
inline void expectRows(const TextScreen& screen, const std::vector<std::string>& expected,
                       std::string_view what) {
    for (int row = 1; row <= 25; ++row) {
        const std::string& want =
            static_cast<std::size_t>(row) <= expected.size() ? expected[row - 1] : blankRow;
        EXPECT_EQ(screen.rowText(row), want) << what << ", row " << row;
    }
}

// The record line of generated record k, by the row's line form (fields short enough to fit).
inline std::string generatedRecordLine(const ListingDef& def, int k) {
    const std::string name = generatedField(FileRole::Name, k);
    const std::string address = generatedField(FileRole::Address, k);
    const std::string phone = generatedField(FileRole::Phone, k);
    switch (def.lineForm) {
    case LineForm::NameAddressPhone:
        return screenLine({{1, name}, {def.addressColumn, address}, {def.phoneColumn, phone}});
    case LineForm::NameAddress: return screenLine({{1, name}, {def.addressColumn, address}});
    case LineForm::NamePhone: return screenLine({{1, name}, {def.phoneColumn, phone}});
    }
    return {};
}

// Rows 1 to the last heading row of every page: the banner, the subtitle, the header.
inline std::vector<std::string> headingRows(const ListingDef& def) {
    std::vector<std::string> rows{blankRow, screenLine({{10, def.banner}}), blankRow};
    if (!def.subtitle.empty()) rows.insert(rows.end(), {screenLine({{1, def.subtitle}}), blankRow});
    if (def.hasHeader) {
        if (def.lineForm == LineForm::NamePhone)
            rows.push_back(screenLine({{1, def.kindLabel}, {def.phoneColumn, "Phone"}}));
        else
            rows.push_back(screenLine(
                {{1, def.kindLabel}, {def.addressColumn, "Address"}, {def.phoneColumn, "Phone"}}));
        rows.push_back(blankRow);
    }
    return rows;
}

// What each page of a row should show with generated one-row fields: the heading, the record
// blocks of the page in record order from `firstRecordRow`, and on page 1 the prompt line of a
// PromptLine row. `page1Pause` is where the cursor stands at the first key wait. After the
// run: one key wait per page, every channel closed, the last page still on screen in colour 14.
inline void expectGeneratedPages(ListingRig& r, const ListingDef& def, int firstRecordRow,
                                 int blockRows, Position page1Pause) {
    ASSERT_EQ(r.pages.size(), def.pagePlan.size());
    int record = 1;
    for (std::size_t page = 0; page < def.pagePlan.size(); ++page) {
        const TextScreen& shown = r.pages[page];
        std::vector<std::string> rows = headingRows(def);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(firstRecordRow - 1));
        for (int i = 0; i < def.pagePlan[page]; ++i, ++record) {
            rows.push_back(generatedRecordLine(def, record));
            if (def.hasFile(FileRole::Note))
                rows.push_back(screenLine({{1, generatedField(FileRole::Note, record)}}));
            rows.push_back(separatorRow);
        }
        const int rowAfterBlocks = firstRecordRow + def.pagePlan[page] * blockRows;
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(rowAfterBlocks - 1));
        if (page == 0 && def.firstPagePrompt == FirstPagePrompt::PromptLine)
            rows.push_back(screenLine({{1, "Press any key to continue . . ."}}));
        const std::string what = std::string(def.banner) + ", page " + std::to_string(page + 1);
        expectRows(shown, rows, what);

        EXPECT_EQ(shown.attr(2, 10), 0x0C) << what;
        EXPECT_EQ(shown.attr(firstRecordRow, 1), 0x0A) << what;
        if (page == 0 && def.firstPagePrompt == FirstPagePrompt::PromptLine) {
            EXPECT_EQ(shown.attr(rowAfterBlocks, 1), 0x0E) << what;
        }
        // Page 1 of a full setup is cleared in black; later pages are cleared in colour 14.
        if (page > 0) {
            EXPECT_EQ(shown.attr(25, 80), 0x0E) << what;
        } else if (def.firstPageSetup == FirstPageSetup::FullSetup) {
            EXPECT_EQ(shown.attr(25, 80), 0x00) << what;
        }
        const Position expectedPause = page == 0 ? page1Pause : Position{rowAfterBlocks, 1};
        EXPECT_EQ(r.pauseCursors[page], expectedPause) << what;
    }
    EXPECT_EQ(record, def.recordCount + 1);
    EXPECT_EQ(r.rig.runtime.channels.openCount(), 0u);
    EXPECT_EQ(r.rig.files.openNow, 0);
    EXPECT_EQ(r.screen().grid().cells, r.pages.back().grid().cells);
    EXPECT_EQ(r.screen().foreground(), 14);
}

}  // namespace kestrova::testing
