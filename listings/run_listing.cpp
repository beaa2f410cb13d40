// runListing and runAirportsPage: the one listing engine and the airports introduction page.
// Never catches a run-time error and never tests for a failure: the run-time layer raises them.
#include "listings/run_listing.hpp"

#include <array>
#include <cassert>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "listings/load_records.hpp"
#include "listings/record_layout.hpp"
#include "listings/theater_transport.hpp"
#include "runtime/runtime.hpp"
#include "runtime/screen_colours.hpp"

namespace kestrova {
namespace {

constexpr std::string_view promptLine = "Press any key to continue . . .";

constexpr int bannerRow = 2;
constexpr int bannerColumn = 10;
constexpr PcColour bannerColour = PcColour::LightRed;
constexpr PcColour textColour = PcColour::LightGreen;
constexpr PcColour promptColour = PcColour::Yellow;

// Row 1 empty, the banner on row 2 from column 10 in light red.
void printBanner(TextScreen& screen, std::string_view banner) {
    screen.lineEnd();
    screen.locate(bannerRow, bannerColumn);
    setColours(screen, bannerColour);
    screen.printText(banner, true);
}

// The rest of a page's heading: light green and an empty row, then the subtitle and the header,
// each followed by an empty row.
void printHeadingBelowBanner(TextScreen& screen, const ListingDef& def) {
    setColours(screen, textColour);
    screen.lineEnd();
    if (!def.subtitle.empty()) {
        screen.printText(def.subtitle, true);
        screen.lineEnd();
    }
    if (def.hasHeader) {
        screen.printText(def.kindLabel, false);
        if (def.lineForm != LineForm::NamePhone) {
            screen.tab(def.addressColumn);
            screen.printText("Address", false);
        }
        screen.tab(def.phoneColumn);
        screen.printText("Phone", true);
        screen.lineEnd();
    }
}

void printRecordBlocks(TextScreen& screen, const ListingDef& def,
                       std::span<const ListingRecord> records) {
    for (const ListingRecord& record : records) printRecordBlock(screen, def, record);
}

}  // namespace

void runListing(Runtime& runtime, const ListingDef& def) {
    assert(validRow(def));
    TextScreen& screen = runtime.screen;

    if (def.firstPageSetup == FirstPageSetup::FullSetup) {
        setAllBlack(screen);
        screen.clear();
        screen.setTextMode();
    } else {
        screen.clear();
    }
    printBanner(screen, def.banner);
    std::vector<ListingRecord> records;
    if (def.loadPoint == LoadPoint::AfterBanner) records = loadRecords(runtime.channels, def);
    printHeadingBelowBanner(screen, def);
    if (def.loadPoint == LoadPoint::AfterFrame) records = loadRecords(runtime.channels, def);

    std::span<const ListingRecord> rest(records);
    for (std::size_t page = 0; page < def.pagePlan.size(); ++page) {
        if (page > 0) {
            screen.clear();
            printBanner(screen, def.banner);
            printHeadingBelowBanner(screen, def);
        }
        const auto onPage = static_cast<std::size_t>(def.pagePlan[page]);
        printRecordBlocks(screen, def, rest.first(onPage));
        rest = rest.subspan(onPage);
        setColours(screen, promptColour);
        if (page == 0) {
            switch (def.firstPagePrompt) {
            case FirstPagePrompt::PromptLine: screen.printText(promptLine, true); break;
            case FirstPagePrompt::BlankLine: screen.lineEnd(); break;
            case FirstPagePrompt::None: break;
            }
        }
        runtime.pause.waitKey();
    }

    runtime.channels.closeAll();
}

namespace {

// The introduction page below the airports banner, one printed line each, in light green.
constexpr std::array<std::string_view, 11> airportsIntroduction{
    "There are three major airports serving the New York City Metropolitan area:",
    "",
    "JOHN F KENNEDY INTERNATIONAL AIRPORT",
    "",
    "LAGUARDIA AIRPORT",
    "",
    "NEWARK INTERNATIONAL AIRPORT",
    "",
    "",
    "",
    "",
};

}  // namespace

void runAirportsPage(Runtime& runtime) {
    TextScreen& screen = runtime.screen;
    setAllBlack(screen);
    screen.clear();
    screen.setTextMode();
    printBanner(screen, airlineListing.banner);
    setColours(screen, textColour);
    for (std::string_view line : airportsIntroduction) screen.printText(line, true);
    setColours(screen, promptColour);
    screen.printText(promptLine, true);
    runtime.pause.waitKey();
    runListing(runtime, airlineListing);
}

}  // namespace kestrova
