// The restore a signal's handler sends: whole, however long it is, and the latest one set. Each
// case runs in a child process, which the signal then ends.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix_signals.hpp"

namespace kestrova {
namespace {

struct Ended {
    std::string written;  // what the handler wrote to the display
    int signal = 0;       // the signal that ended the child, 0 when it did not end by one
};

// A child that takes the restores in turn with a pipe as its display, installs the handlers,
// stands for a program in raw mode and raises `signal`.
Ended endBySignal(const std::vector<std::string>& restores, int signal) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        terminal_signals::Restore restore;
        restore.displayFd = pipeFds[1];
        for (const std::string& bytes : restores) {
            terminal_signals::setRestore(restore, bytes);
            if (&bytes == &restores.front()) terminal_signals::install(-1);
        }
        terminal_signals::setRaw(true);
        ::raise(signal);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Ended ended;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
        ended.written.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
    return ended;
}

std::string pattern(std::size_t length, char seed) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(seed + i % 23);
    return bytes;
}

TEST(SignalRestore, IsSentWholeHoweverLong) {
    // A long cursor-visible string (300 resets), the tab stops of a window of 65,535 columns
    // (more than a pipe holds at once).
    for (const std::size_t length :
         {std::size_t{16}, std::size_t{1200}, std::size_t{49152}, std::size_t{200000}}) {
        SCOPED_TRACE(length);
        const std::string restore = pattern(length, 'a');
        const Ended ended = endBySignal({restore}, SIGTERM);
        EXPECT_EQ(ended.signal, SIGTERM);
        EXPECT_EQ(ended.written.size(), restore.size());
        EXPECT_EQ(ended.written, restore);
    }
}

// The window grew while the handlers were in place: the longer restore set since is the one
// sent, and only it.
TEST(SignalRestore, TheLatestSetIsTheOneSent) {
    const std::string first = pattern(900, 'a'), wider = pattern(3000, 'A');
    const Ended ended = endBySignal({first, wider}, SIGHUP);
    EXPECT_EQ(ended.signal, SIGHUP);
    EXPECT_EQ(ended.written, wider);
}

}  // namespace
}  // namespace kestrova
