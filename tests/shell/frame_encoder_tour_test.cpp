// The frame encoder over a tour of the guide as the user sees it, with the shipped data: every
// frame replayed through a real terminal emulator on every kind of terminal, with REP and
// without.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/main_menu.hpp"
#include "tests/checking/terminal_kinds.hpp"
#include "tests/shell/shell_fixture.hpp"
#include "tests/terminal/frame_replay.hpp"

namespace kestrova {
namespace {

using Kind = testing::TerminalKind;

// Every frame of a tour of the guide as the user sees it: each listing and page, the
// sub-menus, the typed numbers and the exit menu, with the shipped data.
const std::vector<CellGrid>& tourFrames() {
    static const std::vector<CellGrid> frames = [] {
        testing::ShellRig rig;
        for (const auto& entry : std::filesystem::directory_iterator(KESTROVA_GUIDE_DIR)) {
            if (entry.path().extension() != ".DAT") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            rig.files.files["/guide/" + entry.path().filename().string()] = content.str();
        }
        if (rig.files.files.empty()) ADD_FAILURE() << "no data files in " KESTROVA_GUIDE_DIR;
        std::vector<CellGrid> taken;
        auto take = [&] { taken.push_back(rig.runtime.screen.grid()); };
        rig.keyboard.beforeKey = take;
        rig.host.whileChildRuns = take;
        rig.host.whilePaused = take;
        rig.answers({"2", "4", "5", "6",  "7", "8",  "9", "11", "12", "13", "1",
                     "1", "1", "2", "10", "1", "10", "2", "10", "3",  "14", "1"});
        const testing::Outcome outcome = rig.run(runMainMenu);
        EXPECT_EQ(outcome.exitStatus, 0);
        take();
        return taken;
    }();
    return frames;
}

TEST(FrameEncoderTour, ShownExactlyOnEveryKindOfTerminal) {
    const std::vector<CellGrid>& frames = tourFrames();
    ASSERT_GT(frames.size(), 80u);
    std::size_t withRepeats = 0, withoutRepeats = 0;
    for (const Kind& kind : testing::terminalKinds()) {
        expectEveryFrameShown(kind, frames, &withRepeats);
        Kind plain = kind;
        plain.capabilities.repeatGlyph = false;
        expectEveryFrameShown(plain, frames, &withoutRepeats);
    }
    EXPECT_LT(withRepeats, withoutRepeats);
}

}  // namespace
}  // namespace kestrova
