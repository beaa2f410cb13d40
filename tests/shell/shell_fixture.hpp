// A rig for the menu tests: typed answers, the screen taken whenever a line starts to be read,
// the screen taken at every timed pause, and the expected main menu screen built cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/run_time_error.hpp"
#include "shell/main_menu.hpp"
#include "tests/support/test_rig.hpp"

namespace kestrova::testing {

// A recording host that also lets the test look at the screen while the program pauses.
class PausingHost : public RecordingHost {
public:
    void pauseMs(int milliseconds) override {
        RecordingHost::pauseMs(milliseconds);
        if (whilePaused) whilePaused();
    }
    std::function<void()> whilePaused;
};

// How a run ended: a raised error, the process ended or replaced, or a plain return.
struct Outcome {
    std::optional<int> error;
    std::optional<int> exitStatus;
    std::optional<std::string> replacedBy;
    bool returned() const { return !error && !exitStatus && !replacedBy; }
};

struct ShellRig {
    explicit ShellRig(std::string_view moduleName = "VELA    ")
        : runtime(Platform{terminal, keyboard, files, host}, moduleName) {
        // The key wait runs as a recorded child program, so it takes no typed key.
        host.env["COMSPEC"] = "/bin/true";
        host.whileChildRuns = [this] { keyWaits.push_back(runtime.screen); };
        host.whilePaused = [this] { pauses.push_back(runtime.screen); };
        keyboard.beforeKey = [this] {
            if (atLineStart) lineStarts.push_back(runtime.screen);
            atLineStart =
                !keyboard.script.empty() && keyboard.script.front().kind == KeyKind::Enter;
        };
    }

    // Types the text and Enter.
    void answer(std::string_view text) {
        keyboard.type(text);
        keyboard.press(KeyKind::Enter);
    }
    void answers(std::initializer_list<std::string_view> texts) {
        for (std::string_view text : texts) answer(text);
    }

    Outcome run(const std::function<void(Runtime&)>& body) {
        Outcome outcome;
        try {
            body(runtime);
        } catch (const RunTimeError& error) {
            outcome.error = error.number;
        } catch (const ProcessEnded& ended) {
            outcome.exitStatus = ended.status;
        } catch (const ProcessReplaced& replaced) {
            outcome.replacedBy = replaced.hostPath;
        }
        return outcome;
    }

    TextScreen& screen() { return runtime.screen; }

    MemoryTerminal terminal;
    ScriptedKeyboard keyboard;
    MemoryFileSystem files;
    PausingHost host;
    Runtime runtime;

    std::vector<TextScreen> lineStarts;  // the screen as each typed line starts, and at the end
    std::vector<TextScreen> keyWaits;    // the screen at each key wait after a page
    std::vector<TextScreen> pauses;      // the screen at each timed pause
    bool atLineStart = true;
};

// Attribute bytes of the colours the menus use.
inline constexpr std::uint8_t attr(int foreground, int background) {
    return static_cast<std::uint8_t>(background << 4 | foreground);
}

// An expected screen: cells painted with texts in one attribute each.
struct ExpectedScreen {
    ExpectedScreen() { fill(attr(7, 0)); }
    explicit ExpectedScreen(const TextScreen& from) : grid(from.grid()) {}

    ExpectedScreen& fill(std::uint8_t attribute) {
        grid.cells.fill(Cell{' ', attribute});
        return *this;
    }
    ExpectedScreen& paint(int row, int column, std::string_view text, std::uint8_t attribute) {
        for (char c : text) grid.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
        return *this;
    }
    ExpectedScreen& cursorAt(int row, int column) {
        grid.cursor = Position{row, column};
        return *this;
    }

    CellGrid grid{};
};

// Compares every cell, reporting each differing row as text and attributes.
inline void expectScreen(const TextScreen& shown, const ExpectedScreen& expected,
                         std::string_view what) {
    auto rowOf = [](const CellGrid& grid, int row) {
        std::string text, attributes;
        for (int column = 1; column <= screenColumns; ++column) {
            text += static_cast<char>(grid.at(row, column).character);
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", grid.at(row, column).attribute);
            attributes += hex;
        }
        return text + "\n" + attributes;
    };
    for (int row = 1; row <= screenRows; ++row)
        EXPECT_EQ(rowOf(shown.grid(), row), rowOf(expected.grid, row)) << what << ", row " << row;
    EXPECT_EQ(shown.cursor(), expected.grid.cursor) << what << ", cursor";
}

// The title screen and the main menu as they stand when the prompt waits for an answer. The
// blanks around them have the colours that were current when the pass cleared the screen:
// 7 on 0 at the start and after an unassigned number, 0 on 0 after a sub-menu or a declined
// exit.
inline ExpectedScreen mainMenuScreen(std::uint8_t blanks = attr(7, 0)) {
    constexpr std::uint8_t stars = attr(5, 2), bright = attr(15, 2), box = attr(15, 4);
    ExpectedScreen s;
    s.fill(blanks);
    s.paint(2, 2, "* * * * * * * * * * * * * *  ", stars)
        .paint(2, 31, "        Kestrova        ", bright)
        .paint(2, 55, " * * * * * * * * * * * * *", stars)
        .paint(3, 2, std::string(79, ' '), bright)
        .paint(3, 36, "Version  1.0 ", bright)
        .paint(23, 2, "* * * * * * * * * * * * * ", stars)
        .paint(23, 28, creditLine, bright)
        .paint(23, 58, " * * * * * * * * * * *", stars);
    const char* const boxRows[] = {
        "      MAIN MENU      ", "                     ", "  1 - THEATERS       ",
        "  2 - RESTAURANTS    ", "  3 - MUSEUMS        ", "  4 - PARKS/BEACHES  ",
        "  5 - HOTELS         ", "  6 - NIGHTCLUBS     ", "  7 - SIGHTSEEING    ",
        "  8 - NOTABLE STORES ", "  9 - NEIGHBORHOODS  ", " 10 - TRANSPORTATION ",
        " 11 - SPORTS ARENAS  ", " 12 - LANDMARKS      ", " 13 - ZOOS/AQUARIUMS ",
        " 14 - QUIT (EXIT)    ", "                     ",
    };
    int row = 4;
    for (const char* text : boxRows) s.paint(row++, 32, text, box);
    s.paint(21, 32, "  Make Selection   ", box).cursorAt(21, 51);
    return s;
}

}  // namespace kestrova::testing
