// Figures for printing on the screen model: a text that fits, one that wraps (and one that
// scrolls), a record line with its tabs, and a whole listing page. Measures only; asserts nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "runtime/text_screen.hpp"

namespace {

using kestrova::TextScreen;

struct Record {
    std::string_view name, address, phone;
};

// Seven records of a hotels page, with the lengths the shipped data has.
constexpr std::array<Record, 7> hotelsPage{{
    {"Hotel Brooklyn Bridge", "60 Furman Street, Brooklyn", "(718) 555-0140"},
    {"Andaz 5th Avenue", "485 Fifth Avenue", "(212) 555-0161"},
    {"Baccarat Hotel", "28 West 53rd Street", "(212) 555-0112"},
    {"Four Seasons New York", "57 East 57th Street", "(212) 555-0175"},
    {"Hotel Beacon", "2130 Broadway", "(212) 555-0193"},
    {"Hotel Chelsea", "222 West 23rd Street", "(212) 555-0128"},
    {"InterContinental Barclay", "111 East 48th Street", "(212) 555-0157"},
}};

constexpr std::string_view banner = "********************** HOTELS **********************";
constexpr std::string_view separator =
    "----------------------------------------------------------------------";
constexpr int addressColumn = 28;
constexpr int phoneColumn = 56;

void printRecordLine(TextScreen& screen, const Record& record) {
    screen.printText(record.name, false);
    screen.tab(addressColumn);
    screen.printText(record.address, false);
    screen.tab(phoneColumn);
    screen.printText(record.phone, true);
}

// One listing page as the engine draws it: clear, banner, header, record blocks, prompt line.
void printPage(TextScreen& screen) {
    screen.clear();
    screen.lineEnd();
    screen.locate(2, 10);
    screen.setColor(12);
    screen.printText(banner, true);
    screen.setColor(10);
    screen.lineEnd();
    screen.printText("Hotel", false);
    screen.tab(addressColumn);
    screen.printText("Address", false);
    screen.tab(phoneColumn);
    screen.printText("Phone", true);
    screen.lineEnd();
    for (const Record& record : hotelsPage) {
        printRecordLine(screen, record);
        screen.printText(separator, true);
    }
    screen.setColor(14);
    screen.printText("Press any key to continue . . .", true);
}

// A name that fits in the rest of its row: the one-piece path.
void BM_PrintText_Fitting(benchmark::State& state) {
    TextScreen screen;
    const std::string_view text = hotelsPage[0].name;
    for (auto _ : state) {
        screen.locate(10, 1);
        screen.printText(text, false);
        benchmark::DoNotOptimize(screen.grid());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PrintText_Fitting);

// 100 characters from column 30: the fit rule ends the line first, then the text wraps once.
void BM_PrintText_Wrapping(benchmark::State& state) {
    TextScreen screen;
    const std::string text(100, 'x');
    for (auto _ : state) {
        screen.locate(10, 30);
        screen.printText(text, false);
        benchmark::DoNotOptimize(screen.grid());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PrintText_Wrapping);

// 100 characters at row 24: the scroll area moves up once on the way.
void BM_PrintText_WrappingScroll(benchmark::State& state) {
    TextScreen screen;
    const std::string text(100, 'x');
    for (auto _ : state) {
        screen.locate(24, 1);
        screen.printText(text, false);
        benchmark::DoNotOptimize(screen.grid());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PrintText_WrappingScroll);

// Name, tab, address, tab, phone, line end: one record line of a listing.
void BM_PrintText_RecordLine(benchmark::State& state) {
    TextScreen screen;
    for (auto _ : state) {
        screen.locate(10, 1);
        printRecordLine(screen, hotelsPage[6]);
        benchmark::DoNotOptimize(screen.grid());
    }
}
BENCHMARK(BM_PrintText_RecordLine);

// A whole hotels page from the clear to the prompt line.
void BM_PrintText_FullPage(benchmark::State& state) {
    TextScreen screen;
    for (auto _ : state) {
        printPage(screen);
        benchmark::DoNotOptimize(screen.grid());
    }
}
BENCHMARK(BM_PrintText_FullPage);

}  // namespace

BENCHMARK_MAIN();
