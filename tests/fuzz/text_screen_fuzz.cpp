// Drives one TextScreen through random operations (texts with control bytes, tabs to any 16-bit
// column, line ends, clears, locates and colours, good and bad) and checks after every step
// that the cursor stays in the model, the pending wrap behaves, row 25 moves only when written,
// and printing in one piece matches printing byte by byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/run_time_error.hpp"
#include "runtime/text_screen.hpp"

namespace {

using kestrova::CellGrid;
using kestrova::Position;
using kestrova::RunTimeError;
using kestrova::TextScreen;

constexpr int rows = kestrova::screenRows;
constexpr int columns = kestrova::screenColumns;
constexpr int pendingWrap = kestrova::pendingWrapColumn;

void check(bool condition) {
    if (!condition) std::abort();
}

bool sameRow(const CellGrid& a, const CellGrid& b, int row) {
    for (int column = 1; column <= columns; ++column)
        if (!(a.at(row, column) == b.at(row, column))) return false;
    return true;
}

bool sameState(const TextScreen& a, const TextScreen& b) {
    return a.grid() == b.grid() && a.foreground() == b.foreground() &&
           a.background() == b.background() && a.border() == b.border() &&
           a.attribute() == b.attribute() && a.colourOn() == b.colourOn();
}

// The cursor is inside the model, and the next glyph lands where the cursor says: in its
// column, or from the pending wrap in column 1 of the next row (row 24 when it scrolls).
void checkCursor(const TextScreen& screen) {
    const Position cursor = screen.cursor();
    check(cursor.row >= 1 && cursor.row <= rows);
    check(cursor.column >= 1 && cursor.column <= pendingWrap);
    TextScreen probe = screen;
    probe.writeChar('#');
    const Position after = probe.cursor();
    if (cursor.column == pendingWrap) {
        check(after.column == 2);
        check(after.row ==
              (cursor.row < TextScreen::scrollBottom ? cursor.row + 1 : TextScreen::scrollBottom));
    } else {
        check(after == (Position{cursor.row, cursor.column + 1}));
    }
    check(probe.character(after.row, after.column - 1) == '#');
    check(probe.attr(after.row, after.column - 1) == screen.attribute());
}

// Printing by the fit rule and then byte by byte, as the one-piece path must match.
void printByteByByte(TextScreen& screen, const std::string& text, bool endLine) {
    const int column = screen.cursor().column;
    if (static_cast<int>(text.size()) > pendingWrap - column && column != 1) screen.lineEnd();
    screen.writeBytes(text);
    if (endLine) screen.lineEnd();
}

std::optional<int> maybe(FuzzedDataProvider& data, int low, int high) {
    if (!data.ConsumeBool()) return std::nullopt;
    return data.ConsumeIntegralInRange(low, high);
}

// A value some check refuses: below 0, above 255, or inside 0-255 but past the limit.
int outOfRange(FuzzedDataProvider& data, int limit) {
    switch (data.ConsumeIntegralInRange(0, 2)) {
    case 0: return data.ConsumeIntegralInRange(-1000, -1);
    case 1: return data.ConsumeIntegralInRange(256, 100000);
    default: return data.ConsumeIntegralInRange(limit + 1, 255);
    }
}

void expectIllegalCall(TextScreen& screen, void (*call)(TextScreen&, FuzzedDataProvider&),
                       FuzzedDataProvider& data) {
    const TextScreen before = screen;
    bool raised = false;
    try {
        call(screen, data);
    } catch (const RunTimeError& e) {
        raised = e.number == 5;
    }
    check(raised);
    check(sameState(screen, before));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    TextScreen screen;
    const Position start{data.ConsumeIntegralInRange(1, rows),
                         data.ConsumeIntegralInRange(1, pendingWrap)};
    screen.takeCursorAtStart(start);
    check(screen.cursor().row == (start.row == rows ? TextScreen::scrollBottom : start.row));

    while (data.remaining_bytes() > 0) {
        const CellGrid before = screen.grid();
        const bool startedOnRow25 = before.cursor.row == rows;
        bool mayBlankRow25 = false;

        switch (data.ConsumeIntegralInRange(0, 9)) {
        case 0: {
            const std::string text = data.ConsumeRandomLengthString(200);
            const bool endLine = data.ConsumeBool();
            TextScreen reference = screen;
            screen.printText(text, endLine);
            printByteByByte(reference, text, endLine);
            check(screen.grid() == reference.grid());
            break;
        }
        case 1: screen.writeBytes(data.ConsumeRandomLengthString(200)); break;
        case 2: screen.tab(data.ConsumeIntegral<std::int16_t>()); break;
        case 3: screen.lineEnd(); break;
        case 4:
            screen.clear();
            mayBlankRow25 = true;
            check(screen.cursor() == (Position{1, 1}));
            break;
        case 5: screen.locate(maybe(data, 1, rows), maybe(data, 1, columns)); break;
        case 6: {
            const auto foreground = maybe(data, 0, 31);
            const auto background = maybe(data, 0, 15);
            const auto border = maybe(data, 0, 15);
            if (foreground || background || border) screen.setColor(foreground, background, border);
            break;
        }
        case 7:
            screen.setTextMode(maybe(data, -2, 2));
            mayBlankRow25 = true;
            break;
        case 8:
            expectIllegalCall(
                screen,
                [](TextScreen& s, FuzzedDataProvider& d) {
                    switch (d.ConsumeIntegralInRange(0, 3)) {
                    case 0: s.setColor(outOfRange(d, 31), maybe(d, 0, 15), maybe(d, 0, 15)); break;
                    case 1: s.setColor(maybe(d, 0, 31), outOfRange(d, 15), maybe(d, 0, 15)); break;
                    case 2: s.setColor(maybe(d, 0, 31), maybe(d, 0, 15), outOfRange(d, 15)); break;
                    default: s.setColor(std::nullopt); break;
                    }
                },
                data);
            break;
        case 9:
            expectIllegalCall(
                screen,
                [](TextScreen& s, FuzzedDataProvider& d) {
                    if (d.ConsumeBool())
                        s.locate(d.ConsumeBool() ? 0 : outOfRange(d, rows), maybe(d, 1, columns));
                    else s.locate(maybe(d, 1, rows), d.ConsumeBool() ? 0 : outOfRange(d, columns));
                },
                data);
            break;
        }

        checkCursor(screen);
        // Row 25 is outside the scroll area: only writing on it (or a clear) changes it.
        if (!startedOnRow25 && !mayBlankRow25) check(sameRow(screen.grid(), before, rows));
        screen.takeBells();
    }
    return 0;
}
