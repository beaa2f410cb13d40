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

// Held for a hand-off: the ending and stopping signals from outside, not the faults of the
// program's own nor those blocked already; released, exactly those are unblocked again, and a
// signal sent meanwhile is delivered then.
TEST(SignalHold, BlocksTheEndingSignalsNotBlockedBefore) {
    const pid_t child = ::fork();
    if (child == 0) {
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        ::sigprocmask(SIG_SETMASK, &usr1, nullptr);
        const sigset_t held = terminal_signals::holdEnding();
        sigset_t now;
        ::sigprocmask(SIG_SETMASK, nullptr, &now);
        bool right = sigismember(&held, SIGUSR1) == 0 && sigismember(&now, SIGUSR1) == 1;
        for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGRTMIN})
            right = right && sigismember(&held, s) == 1 && sigismember(&now, s) == 1;
        for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGWINCH, SIGCONT})
            right = right && sigismember(&held, s) == 0;
        const sigset_t crossed = terminal_signals::signalSet(terminal_signals::signalNumbers(held));
        right = right && sigismember(&crossed, SIGTERM) == 1 && sigismember(&crossed, SIGUSR1) == 0;
        if (!right) ::_exit(1);
        ::raise(SIGTERM);  // pending until released
        terminal_signals::releaseHeld(crossed);
        ::_exit(2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace kestrova
