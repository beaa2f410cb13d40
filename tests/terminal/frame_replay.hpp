// Frames replayed through the encoder and the checking terminal (libvterm) for one kind of
// terminal: after every frame the emulator must show the grid. Shared by the encoder's own tests
// and the tour over the guide's screens.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "terminal/cell_grid.hpp"
#include "terminal/frame_encoder.hpp"
#include "tests/checking/checking_terminal.hpp"
#include "tests/checking/terminal_kinds.hpp"

namespace kestrova::testing {

// Adds the frames' bytes to *bytes where it is given.
inline void expectEveryFrameShown(const TerminalKind& kind, const std::vector<CellGrid>& frames,
                                  std::size_t* bytes = nullptr) {
    SCOPED_TRACE(kind.name);
    FrameEncoder encoder(kind.capabilities);
    CheckingTerminal terminal(kind.capabilities);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string frame = encoder.encode(frames[i]);
        if (bytes) *bytes += frame.size();
        terminal.play(frame);
        const std::string differences = terminal.differences(frames[i]);
        ASSERT_EQ(differences, "") << "frame " << i;
    }
    EXPECT_EQ(terminal.unrecognised(), 0);
}

}  // namespace kestrova::testing
