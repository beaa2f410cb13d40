// The hand-off state as the text that crosses the exec: read back as it was written, bounded to
// what exec takes of one variable, and anything else refused whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrova_version.hpp"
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
    // What a terminal sent, an unfinished sequence at its end.
    state.keyBytes = std::string("a\0\xff\x03\x1b[24~\x1b[", 11);
    state.heldSignals = {SIGTERM, SIGHUP, SIGTSTP};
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
        EXPECT_EQ(read->keyBytes, state.keyBytes);
        EXPECT_EQ(read->input, state.input);
        EXPECT_EQ(read->inputBytes, state.inputBytes);
        EXPECT_EQ(read->heldSignals, state.heldSignals);
    }
    EXPECT_FALSE(sameSettings(state.terminals[0].atStart, state.terminals[0].inForce));
}

// A paste of any length leaves a variable that exec still accepts (one of at most 128 KiB,
// the name included): the bytes past the most that cross are left behind.
TEST(PosixHandOff, AsManyKeysCrossAsExecTakes) {
    HandOffState state;
    state.keyBytes.assign(200000, 'x');
    state.keyBytes.front() = 'a';
    const std::string text = encodeHandOff(state);
    EXPECT_LT(std::strlen(handOffVariable) + 1 + text.size() + 1, std::size_t{128 * 1024});
    const std::optional<HandOffState> read = decodeHandOff(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->keyBytes.size(), mostHandedKeyBytes);
    EXPECT_EQ(read->keyBytes.front(), 'a');
}

TEST(PosixHandOff, AnythingElseIsRefused) {
    const std::string settings(2 * sizeof(termios), '0');
    const std::string v(handOffVersion());
    for (const std::string& text : std::vector<std::string>{
             "",
             "1;k=;p=",                                          // the first form
             "0.0/2;k=;s=",                                      // another version's
             v + "x;k=;s=",                                      // another form's
             v,                                                  // no keys
             v + ";k=",                                          // no held signals
             v + ";k=;s=;k=",                                    // twice
             v + ";k=6;s=",                                      // half a byte
             v + ";k=1B;s=",                                     // upper case
             v + ";k=;p=;s=",                                    // a field of the first form
             v + ";k=;s=0",                                      // no such signal
             v + ";k=;s=f,",                                     // a signal missing
             v + ";k=;s=;q=1",                                   // no such field
             v + ";k=;s=;i=1,2",                                 // input without its bytes
             v + ";k=;s=;b=61",                                  // bytes without their input
             v + ";t=1,00,00;k=;s=",                             // settings cut short
             v + ";t=1," + settings + ";k=;s=",                  // one of the two settings
             v + ";t=," + settings + "," + settings + ";k=;s=",  // no device
         }) {
        EXPECT_FALSE(decodeHandOff(text).has_value()) << text;
    }
    const auto read = decodeHandOff(v + ";t=1," + settings + "," + settings + ";k=1b5b;s=f,1");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->heldSignals, (std::vector<int>{15, 1}));
    EXPECT_EQ(read->keyBytes, "\x1b[");
}

// The version is the project's with the form's own number; a program file of this build holds
// the stamp of it, another build's or any other program does not.
TEST(PosixHandOff, OnlyProgramsOfThisBuildAreHandedTheTerminal) {
    EXPECT_EQ(handOffVersion().substr(0, versionNumber.size() + 1),
              std::string(versionNumber) + "/");
    EXPECT_TRUE(isProgramOfThisBuild("/proc/self/exe"));
    EXPECT_FALSE(isProgramOfThisBuild("/bin/sh"));
    EXPECT_FALSE(isProgramOfThisBuild("/nonexistent/velb"));
    // This very program with its stamp's version changed, as another build would have it.
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string stamp = "kestrova hand-off " + std::string(handOffVersion()) + ";";
    std::size_t changed = 0;
    for (std::size_t at = bytes.find(stamp); at != std::string::npos; at = bytes.find(stamp, at)) {
        bytes[at + stamp.size() - 2] ^= 1;
        ++changed;
    }
    ASSERT_GT(changed, 0u);
    const std::string other = ::testing::TempDir() + "kestrova-other-build";
    std::ofstream(other, std::ios::binary) << bytes;
    EXPECT_FALSE(isProgramOfThisBuild(other));
    std::remove(other.c_str());
}

}  // namespace
}  // namespace kestrova
