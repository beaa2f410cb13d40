// Feeds the line editor a random stream of keys from a random start on the screen. Checks that
// the line never exceeds 255 bytes, the cursor never leaves the screen, and, where the echo
// cannot scroll, that the screen shows exactly the accepted line and nothing it removed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/line_editor.hpp"
#include "runtime/run_time_error.hpp"
#include "tests/support/test_rig.hpp"
// The test doubles are built into this target: it links only the guide's libraries.
#include "tests/support/test_rig.cpp"

namespace {

using kestrova::Key;
using kestrova::KeyKind;
using kestrova::LineEditor;
using kestrova::Position;
using kestrova::RunTimeError;
using kestrova::TextScreen;
using kestrova::testing::ProcessEnded;
using kestrova::testing::Rig;

constexpr std::size_t keyLimit = 4096;
constexpr int kindCount = static_cast<int>(kestrova::keyKindCount);
// Below this row a line of 255 bytes ends on row 24 at the latest and never scrolls.
constexpr int lastRowWithoutScroll = 20;

void check(bool condition) {
    if (!condition) std::abort();
}

bool onScreen(Position p) {
    return p.row >= 1 && p.row <= kestrova::screenRows && p.column >= 1 &&
           p.column <= kestrova::pendingWrapColumn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    Rig rig;
    TextScreen& screen = rig.screen();
    const int row = input.ConsumeIntegralInRange(1, kestrova::screenRows);
    const int column = input.ConsumeIntegralInRange(1, kestrova::screenColumns);
    screen.locate(row, column);
    screen.writeBytes(std::string(input.ConsumeIntegralInRange(0, 3), '?'));  // a prompt
    TextScreen expected = screen;
    const Position start = screen.cursor();

    while (input.remaining_bytes() > 0 && rig.keyboard.script.size() < keyLimit) {
        // Mostly bytes, as redirected input sends them; otherwise a key a terminal names.
        if (input.ConsumeBool()) {
            rig.keyboard.press(KeyKind::Byte, input.ConsumeIntegral<std::uint8_t>());
        } else {
            const auto kind = static_cast<KeyKind>(input.ConsumeIntegralInRange(0, kindCount - 1));
            rig.keyboard.press(kind, input.ConsumeIntegral<std::uint8_t>());
        }
    }
    rig.keyboard.press(KeyKind::Enter);
    rig.keyboard.beforeKey = [&] { check(onScreen(screen.cursor())); };

    try {
        const std::string line = LineEditor(rig.runtime).readLine();
        check(line.size() <= LineEditor::maxLength);
        check(onScreen(screen.cursor()));
        check(!screen.grid().largeCursor);
        if (start.row <= lastRowWithoutScroll) {
            // Typed bytes are never screen control bytes, so writing the line after the prompt
            // gives the same cells; every removed byte was blanked.
            for (unsigned char c : line) expected.writeChar(c);
            check(screen.grid().cells == expected.grid().cells);
        }
    } catch (const ProcessEnded& end) {
        check(end.status == 0);  // Ctrl+C
    } catch (const RunTimeError& error) {
        check(error.number == 62);  // the input ended before Enter
    }
    return 0;
}
