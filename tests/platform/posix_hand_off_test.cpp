// The hand-off state as the text that crosses the exec: read back as it was written, bounded to
// what exec takes of one variable, and anything else refused whole.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix_hand_off.hpp"

namespace kestrova {
namespace {

termios settingsWith(tcflag_t localFlags, cc_t minimum) {
    termios settings{};
    settings.c_lflag = localFlags;
    settings.c_cc[VMIN] = minimum;
    cfsetispeed(&settings, B38400);
    cfsetospeed(&settings, B38400);
    return settings;
}

TEST(PosixHandOff, ReadsBackWhatWasWritten) {
    HandOffState state;
    state.terminals.push_back({0x8801, settingsWith(ICANON | ECHO | ISIG, 1), settingsWith(0, 1)});
    state.terminals.push_back({0x400, settingsWith(ECHO, 0), settingsWith(0, 0)});
    state.keys.keys = {Key{KeyKind::Byte, 0},       Key{KeyKind::Byte, 255},
                       Key{KeyKind::Break, 0},      Key{KeyKind::Function, 12},
                       Key{KeyKind::EndOfInput, 0}, Key{KeyKind::Alt, 'P'}};
    state.keys.pending = "\x1b[";
    for (const bool fromPipe : {false, true}) {
        SCOPED_TRACE(fromPipe);
        if (fromPipe) {
            state.input = std::pair{dev_t{12}, ino_t{0x7fffffff1}};
            state.inputBytes = std::string("3\r\0x;", 5);
        }
        const std::optional<HandOffState> read = decodeHandOff(encodeHandOff(state));
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->terminals.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(read->terminals[i].device, state.terminals[i].device);
            EXPECT_TRUE(sameSettings(read->terminals[i].atStart, state.terminals[i].atStart));
            EXPECT_TRUE(sameSettings(read->terminals[i].inForce, state.terminals[i].inForce));
        }
        EXPECT_EQ(read->keys, state.keys);
        EXPECT_EQ(read->input, state.input);
        EXPECT_EQ(read->inputBytes, state.inputBytes);
    }
    EXPECT_FALSE(sameSettings(state.terminals[0].atStart, state.terminals[0].inForce));
}

// A paste of any length leaves a variable that exec still accepts (one of at most 128 KiB,
// the name included): the keys past the most that cross are left behind.
TEST(PosixHandOff, AsManyKeysCrossAsExecTakes) {
    HandOffState state;
    state.keys.keys.assign(200000, Key{KeyKind::Byte, 'x'});
    state.keys.keys.front() = Key{KeyKind::Byte, 'a'};
    const std::string text = encodeHandOff(state);
    EXPECT_LT(std::strlen(handOffVariable) + 1 + text.size() + 1, std::size_t{128 * 1024});
    const std::optional<HandOffState> read = decodeHandOff(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->keys.keys.size(), mostHandedKeys);
    EXPECT_EQ(read->keys.keys.front(), (Key{KeyKind::Byte, 'a'}));
}

TEST(PosixHandOff, AnythingElseIsRefused) {
    const std::string settings(2 * sizeof(termios), '0');
    for (const std::string& text : std::vector<std::string>{
             "",
             "2;k=;p=",                                       // another form
             "1",                                             // no keys
             "1;k=;p=;k=",                                    // twice
             "1;k=6;p=",                                      // half a byte
             "1;k=61;p=",                                     // half a key
             "1;k=ff00;p=",                                   // no such kind of key
             "1;k=;p=1B",                                     // upper case
             "1;k=;p=;q=1",                                   // no such field
             "1;k=;p=;i=1,2",                                 // input without its bytes
             "1;k=;p=;b=61",                                  // bytes without their input
             "1;t=1,00,00;k=;p=",                             // settings cut short
             "1;t=1," + settings + ";k=;p=",                  // one of the two settings
             "1;t=," + settings + "," + settings + ";k=;p=",  // no device
         }) {
        EXPECT_FALSE(decodeHandOff(text).has_value()) << text;
    }
    EXPECT_TRUE(decodeHandOff("1;t=1," + settings + "," + settings + ";k=;p=").has_value());
}

}  // namespace
}  // namespace kestrova
