// Drives the frame encoder through random screens on each kind of terminal it knows and replays
// every frame through a terminal emulator, which must then show exactly the screen asked for,
// cursor included: runs of text in any colours, blocks, rows moved up or down together, clears,
// the cursor anywhere, the insert-mode cursor, a lost screen and windows of any width. Given
// back, the terminal must have its tab stops every 8 columns again, and no others among them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/cell_grid.hpp"
#include "terminal/frame_encoder.hpp"
#include "terminal/terminal_capabilities.hpp"
#include "tests/checking/checking_terminal.hpp"
#include "tests/checking/terminal_kinds.hpp"

namespace {

using kestrova::Cell;
using kestrova::CellGrid;
using kestrova::FrameEncoder;
using kestrova::TerminalCapabilities;
using kestrova::testing::CheckingTerminal;

constexpr int rows = kestrova::screenRows;
constexpr int columns = kestrova::screenColumns;

void check(bool condition) {
    if (!condition) std::abort();
}

// The kinds of terminal the guide meets, each also without REP.
std::vector<TerminalCapabilities> kinds() {
    std::vector<TerminalCapabilities> all;
    for (const kestrova::testing::TerminalKind& kind : kestrova::testing::terminalKinds()) {
        all.push_back(kind.capabilities);
        if (!kind.capabilities.repeatGlyph) continue;
        all.push_back(kind.capabilities);
        all.back().repeatGlyph = false;
    }
    return all;
}

void fill(CellGrid& grid, int top, int left, int bottom, int right, Cell cell) {
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) grid.at(row, column) = cell;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<TerminalCapabilities> all = kinds();
    FuzzedDataProvider in(data, size);
    const TerminalCapabilities& capabilities =
        all[in.ConsumeIntegralInRange<std::size_t>(0, all.size() - 1)];
    FrameEncoder encoder(capabilities);
    CheckingTerminal terminal(capabilities);
    CellGrid grid;
    fill(grid, 1, 1, rows, columns, Cell{' ', 0x07});
    grid.cursor = {1, 1};

    auto show = [&] {
        const std::string frame = encoder.encode(grid);
        terminal.play(frame);
        const std::string differences = terminal.differences(grid);
        if (differences.empty()) return;
        std::fprintf(stderr, "terminal kind %zu, frame of %zu bytes:\n%s\n",
                     static_cast<std::size_t>(&capabilities - all.data()), frame.size(),
                     differences.c_str());
        std::abort();
    };
    for (int frames = 0; frames < 48 && in.remaining_bytes() > 0;) {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: {  // a run of text
            const int row = in.ConsumeIntegralInRange<int>(1, rows);
            const int column = in.ConsumeIntegralInRange<int>(1, columns);
            const auto attribute = in.ConsumeIntegral<std::uint8_t>();
            const int length = in.ConsumeIntegralInRange<int>(1, columns - column + 1);
            for (int k = 0; k < length && in.remaining_bytes() > 0; ++k) {
                grid.at(row, column + k) = Cell{in.ConsumeIntegral<std::uint8_t>(), attribute};
            }
            break;
        }
        case 1: {  // a block of one cell, such as a menu box
            const int top = in.ConsumeIntegralInRange<int>(1, rows);
            const int bottom = in.ConsumeIntegralInRange<int>(top, rows);
            const int left = in.ConsumeIntegralInRange<int>(1, columns);
            const int right = in.ConsumeIntegralInRange<int>(left, columns);
            const auto character =
                in.ConsumeBool() ? std::uint8_t{' '} : in.ConsumeIntegral<std::uint8_t>();
            fill(grid, top, left, bottom, right,
                 Cell{character, in.ConsumeIntegral<std::uint8_t>()});
            break;
        }
        case 2: {  // rows moved up or down together, as scrolled text
            const int bottom = in.ConsumeBool() ? rows - 1 : rows;
            const int by = in.ConsumeIntegralInRange<int>(-4, 4);
            const CellGrid before = grid;
            for (int row = 1; row <= bottom; ++row) {
                const int from = row + by;
                for (int column = 1; column <= columns; ++column) {
                    grid.at(row, column) =
                        from >= 1 && from <= bottom ? before.at(from, column) : Cell{' ', 0x07};
                }
            }
            break;
        }
        case 3:  // a clear in a colour
            fill(grid, 1, 1, rows, columns, Cell{' ', in.ConsumeIntegral<std::uint8_t>()});
            break;
        case 4:
            grid.cursor = {in.ConsumeIntegralInRange<int>(1, rows),
                           in.ConsumeIntegralInRange<int>(1, columns)};
            break;
        case 5: grid.largeCursor = !grid.largeCursor; break;
        case 6: encoder.invalidate(); break;  // what the terminal shows is no longer known
        case 7: encoder.setWindowColumns(in.ConsumeIntegralInRange<int>(0, 400)); break;
        }
        if (in.ConsumeBool()) {
            show();
            ++frames;
        }
    }
    show();

    terminal.play(encoder.giveBack());
    terminal.play("\r");
    for (int stop = 9; stop <= 73; stop += 8) {
        terminal.play("\t");
        check(terminal.cursor().column == stop);
    }
    return 0;
}
