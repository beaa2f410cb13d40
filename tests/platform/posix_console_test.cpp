// The console in a window smaller than the screen, in a child process on a pseudo-terminal of
// its own at 80x24: the notice says how to leave, the keys typed meanwhile are dropped, and
// Ctrl+C is the Break where a line is read.
#include "platform/posix_console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace kestrova {
namespace {

// Reads what the console wrote until `text` is in it or a while has passed.
bool readUntil(int master, std::string& output, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char chunk[4096];
            const ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n <= 0) return false;
            output.append(chunk, static_cast<std::size_t>(n));
        }
    }
    return true;
}

TEST(PosixConsoleNotice, DropsTheKeysAndTakesCtrlCAsTheBreakOfALine) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setsid();
        const int terminal = ::open(slave.c_str(), O_RDWR);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        ::ioctl(terminal, TIOCSWINSZ, &size);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(terminal, fd);
        ::setenv("TERM", "xterm-256color", 1);
        PosixConsole console;
        console.present(CellGrid{});
        const bool hidden = !console.showsScreen();
        console.readingLine(true);
        const Key key = console.nextKey();
        const char answer = hidden && key.kind == KeyKind::Break ? 'B' : 'x';
        ::_exit(::write(report[1], &answer, 1) == 1 ? 0 : 1);
    }
    ::close(report[1]);
    // Whatever happens below, the child does not outlive the test.
    struct Ended {
        pid_t pid;
        ~Ended() {
            if (pid <= 0) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } ended{child};
    std::string output;
    // The start-up query is answered as a terminal would: the cursor at the top left.
    ASSERT_TRUE(readUntil(master, output, "\x1b[6n"));
    ASSERT_EQ(::write(master, "\x1b[1;1R", 6), 6);
    EXPECT_TRUE(readUntil(master, output, "Press Ctrl+C to leave.")) << output;
    ASSERT_EQ(::write(master, "14\r1\r\x1b", 6), 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::write(master, "\x03", 1), 1);
    char answer = 0;
    pollfd p{report[0], POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 10000), 0);
    ASSERT_EQ(::read(report[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'B');  // the first key the line got
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ended.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(report[0]);
    ::close(master);
}

}  // namespace
}  // namespace kestrova
