// Figures for computing one frame's terminal update: a typed character at the menu prompt, a
// listing page turned, and a full repaint. Each also shows the frame's size in bytes.
// Measures only; asserts nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "runtime/text_screen.hpp"
#include "terminal/frame_encoder.hpp"

namespace {

using kestrova::CellGrid;
using kestrova::FrameEncoder;
using kestrova::TextScreen;

void printAt(TextScreen& screen, int row, int column, std::string_view text) {
    screen.locate(row, column);
    screen.printText(text, true);
}

// The title screen and the red menu box with the cursor at the prompt's answer.
TextScreen mainMenu() {
    TextScreen screen;
    screen.clear();
    screen.setColor(4, 2);
    screen.setColor(5);
    printAt(screen, 2, 2, "* * * * * * * * * * * * * *  ");
    printAt(screen, 2, 55, " * * * * * * * * * * * * *");
    screen.setColor(15);
    printAt(screen, 2, 31, "        Kestrova        ");
    printAt(screen, 3, 2, std::string(34, ' '));
    printAt(screen, 3, 49, std::string(32, ' '));
    printAt(screen, 3, 36, "Version  1.0 ");
    printAt(screen, 23, 28, "  A visitor's guide to NYC    ");
    screen.setColor(5);
    printAt(screen, 23, 2, "* * * * * * * * * * * * * ");
    printAt(screen, 23, 58, " * * * * * * * * * * *");
    screen.setColor(15, 4);
    constexpr std::array<std::string_view, 17> box{
        "      MAIN MENU      ", "                     ", "  1 - THEATERS       ",
        "  2 - RESTAURANTS    ", "  3 - MUSEUMS        ", "  4 - PARKS/BEACHES  ",
        "  5 - HOTELS         ", "  6 - NIGHTCLUBS     ", "  7 - SIGHTSEEING    ",
        "  8 - NOTABLE STORES ", "  9 - NEIGHBORHOODS  ", " 10 - TRANSPORTATION ",
        " 11 - SPORTS ARENAS  ", " 12 - LANDMARKS      ", " 13 - ZOOS/AQUARIUMS ",
        " 14 - QUIT (EXIT)    ", "                     "};
    int row = 4;
    for (std::string_view line : box) printAt(screen, row++, 32, line);
    screen.locate(21, 32);
    screen.writeBytes("  Make Selection   ");
    return screen;
}

struct Record {
    std::string_view name, address, phone;
};

constexpr std::array<Record, 14> hotels{{
    {"Hotel Brooklyn Bridge", "\"60 Furman St, Brooklyn\"", "(718) 790-8800"},
    {"Andaz 5th Avenue", "485 5th Ave", "(212) 758-5700"},
    {"Baccarat Hotel", "28 W 53rd St", "(212) 787-1100"},
    {"Four Seasons New York", "57 E 57th St", "(212) 758-5700"},
    {"Hotel Beacon", "2130 Broadway", "(212) 787-1100"},
    {"Hotel Chelsea", "222 W 23rd St", "(212) 243-3700"},
    {"InterContinental Barclay", "111 E 48th St", "(212) 755-5900"},
    {"JW Marriott Essex House", "160 Central Park S", "(212) 247-0300"},
    {"Lotte New York Palace", "455 Madison Ave", "(212) 888-7000"},
    {"Mandarin Oriental", "80 Columbus Circle", "(212) 805-8800"},
    {"Park Hyatt New York", "153 W 57th St", "(646) 774-1234"},
    {"The Plaza", "768 5th Ave", "(212) 759-3000"},
    {"The Pierre", "2 E 61st St", "(212) 838-8000"},
    {"Waldorf Astoria", "301 Park Ave", "(212) 355-3000"},
}};

// Page `page` (0 or 1) of a hotels listing, seven records, with the key wait's request line.
TextScreen hotelsPage(int page) {
    TextScreen screen;
    screen.setColor(0, 0, 0);
    screen.clear();
    screen.setColor(14);
    screen.lineEnd();
    screen.locate(2, 10);
    screen.setColor(12);
    screen.printText("********************** HOTELS **********************", true);
    screen.setColor(10);
    screen.lineEnd();
    screen.printText("Hotel", false);
    screen.tab(28);
    screen.printText("Address", false);
    screen.tab(56);
    screen.printText("Phone", true);
    screen.lineEnd();
    for (int i = 0; i < 7; ++i) {
        const Record& record = hotels[static_cast<std::size_t>(page * 7 + i)];
        screen.printText(record.name, false);
        screen.tab(28);
        screen.printText(record.address, false);
        screen.tab(56);
        screen.printText(record.phone, true);
        screen.printText("----------------------------------------------------------------------",
                         true);
    }
    screen.setColor(14);
    screen.writeBytes("Press any key to continue . . .");
    return screen;
}

// Alternates between two grids, so that every frame is one change of the same kind; the
// encoder has shown the first one before the timing starts.
void alternate(benchmark::State& state, const CellGrid& first, const CellGrid& second) {
    FrameEncoder encoder;
    encoder.encode(first);
    bool toSecond = true;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string frame = encoder.encode(toSecond ? second : first);
        bytes += frame.size();
        benchmark::DoNotOptimize(frame);
        toSecond = !toSecond;
    }
    state.counters["frame_bytes"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// "5" typed at the menu prompt: one cell and the cursor.
void BM_FrameEncoder_TypedChar(benchmark::State& state) {
    const TextScreen before = mainMenu();
    TextScreen after = before;
    after.writeChar('5');
    alternate(state, before.grid(), after.grid());
}
BENCHMARK(BM_FrameEncoder_TypedChar);

// Page 1 of the hotels to page 2: the names, addresses and phones change, the frame stays.
void BM_FrameEncoder_PageChange(benchmark::State& state) {
    alternate(state, hotelsPage(0).grid(), hotelsPage(1).grid());
}
BENCHMARK(BM_FrameEncoder_PageChange);

// The main menu after a listing page: nearly every cell differs.
void BM_FrameEncoder_PageToMenu(benchmark::State& state) {
    alternate(state, hotelsPage(1).grid(), mainMenu().grid());
}
BENCHMARK(BM_FrameEncoder_PageToMenu);

// What the terminal shows is not known (start, hand-off, resize): all 2000 cells.
void BM_FrameEncoder_FullRepaint(benchmark::State& state) {
    const TextScreen menu = mainMenu();
    FrameEncoder encoder;
    std::size_t bytes = 0;
    for (auto _ : state) {
        encoder.invalidate();
        std::string frame = encoder.encode(menu.grid());
        bytes += frame.size();
        benchmark::DoNotOptimize(frame);
    }
    state.counters["frame_bytes"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameEncoder_FullRepaint);

}  // namespace

BENCHMARK_MAIN();
