// The signal handlers and the one table of signals they handle. Everything the handlers read
// is set before they are installed, except the raw-mode flag, the running child and the
// restore, which is swapped whole with every signal held.
#include "platform/posix_signals.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/posix_clock.hpp"
#include "platform/posix_write.hpp"

namespace kestrova::terminal_signals {

namespace {

enum class Handling {
    End,   // give the terminal back, then the default action ends the process
    Stop,  // give the terminal back, then stop; the continue is noted for the program
    Wake,  // only noted on the wake pipe
};

struct SignalRow {
    int number;
    Handling handling;
};

// Every signal whose default action ends or stops the process, and the two that wake the key
// wait. The real-time signals, which also end it, are added at install().
constexpr SignalRow signalTable[] = {
    {SIGTERM, Handling::End},   {SIGHUP, Handling::End},    {SIGINT, Handling::End},
    {SIGQUIT, Handling::End},   {SIGSEGV, Handling::End},   {SIGBUS, Handling::End},
    {SIGFPE, Handling::End},    {SIGILL, Handling::End},    {SIGABRT, Handling::End},
    {SIGPIPE, Handling::End},   {SIGALRM, Handling::End},   {SIGUSR1, Handling::End},
    {SIGUSR2, Handling::End},   {SIGVTALRM, Handling::End}, {SIGPROF, Handling::End},
    {SIGXCPU, Handling::End},   {SIGXFSZ, Handling::End},   {SIGTRAP, Handling::End},
    {SIGSYS, Handling::End},
#ifdef SIGPOLL
    {SIGPOLL, Handling::End},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, Handling::End},
#endif
#ifdef SIGPWR
    {SIGPWR, Handling::End},
#endif
#ifdef SIGEMT
    {SIGEMT, Handling::End},
#endif
#ifdef SIGLOST
    {SIGLOST, Handling::End},
#endif
    {SIGTSTP, Handling::Stop},  {SIGTTIN, Handling::Stop},  {SIGTTOU, Handling::Stop},
    {SIGWINCH, Handling::Wake}, {SIGCONT, Handling::Wake},
};
// Room for the table and the real-time signals.
constexpr int signalSlots = 128;

// What the handlers give back, swapped whole by setRestore() with every signal held. The
// bytes are as long as they are (the tab stops of a wide window, long mode strings): sized
// outside the handlers, never cut.
Restore gRestore;
char* gRestoreBytes = nullptr;
std::size_t gRestoreLength = 0;
int gWakeFd = -1;
volatile sig_atomic_t gRaw = 0;
volatile sig_atomic_t gChildPid = 0;
volatile sig_atomic_t gChildMasterFd = -1;
volatile sig_atomic_t gChildForegroundFd = -1;
volatile sig_atomic_t gChildNoteFd = -1;
struct sigaction gUnwatched {};
bool gWatching = false;

struct Installed {
    int number = 0;
    struct sigaction previous {};
};
Installed gInstalled[signalSlots];
int gInstalledCount = 0;

// One byte on a note pipe, which wakes whoever polls it.
void noteTo(int fd, char what) {
    if (fd >= 0) {
        const ssize_t written = write(fd, &what, 1);  // a full pipe already wakes
        static_cast<void>(written);
    }
}

void note(char what) { noteTo(gWakeFd, what); }

// How long the restore waits for a full non-blocking terminal to take more.
constexpr int stuckTerminalMs = 1000;

void sleepMs(long ms) {
    timespec wait{0, ms * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
}

// What onChildChange writes to the child notes: any byte wakes the wait, which only drains them.
constexpr char childChangeNote = 'c';

extern "C" void onChildChange(int) {
    const int savedErrno = errno;
    noteTo(static_cast<int>(gChildNoteFd), childChangeNote);
    errno = savedErrno;
}

// How often the grace killer looks whether the group has gone.
constexpr long groupPollMs = 10;

// The process that kills what is left of a hung-up group after the grace, unless the group
// has gone by then. A grandchild of ours, so that nobody needs to reap it but init: it runs
// on after the program has ended or replaced itself. With every signal blocked (the program's
// handlers would give its terminal back) and no file open, it only waits and kills.
[[noreturn]] void runGraceKiller(pid_t group) {
    close_range(0, ~0U, 0);
    const long long deadline = monotonicMs() + hangUpGraceMs;
    while (monotonicMs() < deadline) {
        if (kill(-group, 0) != 0 && errno == ESRCH) _exit(0);
        sleepMs(groupPollMs);
    }
    kill(-group, SIGKILL);
    _exit(0);
}

void killAfterGrace(pid_t group) {
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    // _Fork, not fork: this runs in the signal handlers too. The middle process starts the
    // killer and ends at once, so that the killer is init's to reap.
    const pid_t middle = _Fork();
    if (middle == 0) {
        const pid_t killer = _Fork();
        if (killer == 0) runGraceKiller(group);
        if (killer < 0) kill(-group, SIGKILL);  // no process for the grace: no grace
        _exit(0);
    }
    if (middle < 0) {
        kill(-group, SIGKILL);
    } else {
        int status = 0;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// How often hangUpAndReap looks whether the child has ended.
constexpr long reapPollMs = 1;

void hangUpRunningChild() {
    const pid_t pid = static_cast<pid_t>(gChildPid);
    if (pid <= 0) return;
    const int master = static_cast<int>(gChildMasterFd);
    const int foreground = static_cast<int>(gChildForegroundFd);
    gChildPid = 0;
    gChildMasterFd = -1;
    gChildForegroundFd = -1;
    if (foreground >= 0) {
        // A child that shared the terminal: its foreground comes back, and its settings as they
        // were found at start, whatever the child made of them. Asked from the background,
        // which would stop the process without SIGTTOU held.
        sigset_t held, previous;
        sigemptyset(&held);
        sigaddset(&held, SIGTTOU);
        sigprocmask(SIG_BLOCK, &held, &previous);
        tcsetpgrp(foreground, getpgrp());
        for (int i = 0; i < gRestore.terminalCount; ++i)
            tcsetattr(gRestore.terminalFds[i], TCSANOW, &gRestore.settings[i]);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    hangUpAndReap(pid, master);
}

bool inForeground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();
}

// Keys typed for the program are dropped, then the terminal gets its modes and settings back.
void giveTerminalBack(bool flushInput) {
    if (!gRaw) return;
    gRaw = 0;
    if (flushInput && gRestore.inputFd >= 0) tcflush(gRestore.inputFd, TCIFLUSH);
    if (gRestore.displayFd >= 0)
        writeFully(gRestore.displayFd, std::string_view(gRestoreBytes, gRestoreLength),
                   stuckTerminalMs);
    for (int i = 0; i < gRestore.terminalCount; ++i) {
        tcsetattr(gRestore.terminalFds[i], TCSANOW, &gRestore.settings[i]);
    }
}

void setDefault(int signalNumber) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
}

extern "C" void onEnd(int signalNumber) {
    const int savedErrno = errno;
    hangUpRunningChild();
    giveTerminalBack(true);
    setDefault(signalNumber);
    raise(signalNumber);  // delivered when this handler returns
    errno = savedErrno;
}

extern "C" void onStop(int signalNumber);

void installStop(int signalNumber) {
    struct sigaction stop {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    sigaction(signalNumber, &stop, nullptr);
}

extern "C" void onStop(int signalNumber) {
    const int savedErrno = errno;
    // A job in the background that touched the terminal leaves it to the foreground job.
    const bool ours = gRestore.displayFd < 0 || inForeground(gRestore.displayFd);
    if (ours) giveTerminalBack(true);
    setDefault(signalNumber);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);  // stops here until continued
    installStop(signalNumber);
    note(continueNote);
    errno = savedErrno;
}

extern "C" void onWake(int signalNumber) {
    const int savedErrno = errno;
    note(signalNumber == SIGCONT ? continueNote : resizeNote);
    errno = savedErrno;
}

void installOne(int number, Handling handling) {
    if (gInstalledCount >= signalSlots) return;
    Installed& slot = gInstalled[gInstalledCount];
    if (sigaction(number, nullptr, &slot.previous) != 0) return;
    if (handling != Handling::Wake && slot.previous.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    switch (handling) {
    case Handling::End: action.sa_handler = onEnd; break;
    case Handling::Stop:
        action.sa_handler = onStop;
        action.sa_flags = SA_RESTART;
        break;
    case Handling::Wake:
        action.sa_handler = onWake;
        action.sa_flags = SA_RESTART;
        break;
    }
    if (sigaction(number, &action, nullptr) != 0) return;
    slot.number = number;
    ++gInstalledCount;
}

}  // namespace

void setRestore(const Restore& restore, std::string_view restoreBytes) {
    char* bytes = nullptr;
    if (!restoreBytes.empty()) {
        bytes = new char[restoreBytes.size()];
        std::memcpy(bytes, restoreBytes.data(), restoreBytes.size());
    }
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    gRestore = restore;
    char* const replaced = gRestoreBytes;
    gRestoreBytes = bytes;
    gRestoreLength = restoreBytes.size();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    delete[] replaced;
}

void install(int wakeFd) {
    gWakeFd = wakeFd;
    for (const SignalRow& row : signalTable) installOne(row.number, row.handling);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) installOne(number, Handling::End);
}

void uninstall() {
    for (int i = gInstalledCount - 1; i >= 0; --i) {
        sigaction(gInstalled[i].number, &gInstalled[i].previous, nullptr);
    }
    gInstalledCount = 0;
    gWakeFd = -1;
}

namespace {

// Raised by the process's own fault, which a block would not hold off.
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

bool isFault(int number) {
    for (const int f : faultSignals)
        if (f == number) return true;
    return false;
}

}  // namespace

sigset_t holdEnding() {
    sigset_t wanted, before, held;
    sigemptyset(&wanted);
    sigemptyset(&held);
    for (const SignalRow& row : signalTable)
        if (row.handling != Handling::Wake && !isFault(row.number)) sigaddset(&wanted, row.number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&wanted, number);
    if (sigprocmask(SIG_BLOCK, &wanted, &before) != 0) return held;
    for (int number = 1; number < NSIG; ++number)
        if (sigismember(&wanted, number) == 1 && sigismember(&before, number) == 0)
            sigaddset(&held, number);
    return held;
}

void releaseHeld(const sigset_t& held) { sigprocmask(SIG_UNBLOCK, &held, nullptr); }

std::vector<int> signalNumbers(const sigset_t& set) {
    std::vector<int> numbers;
    for (int number = 1; number < NSIG; ++number)
        if (sigismember(&set, number) == 1) numbers.push_back(number);
    return numbers;
}

sigset_t signalSet(const std::vector<int>& numbers) {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : numbers)
        if (number > 0 && number < NSIG && !isFault(number)) sigaddset(&set, number);
    return set;
}

void setRaw(bool raw) { gRaw = raw ? 1 : 0; }
bool isRaw() { return gRaw != 0; }

void setChild(pid_t pid, int masterFd, int foregroundFd) {
    // No pid while the terminals change: a handler never sees one child with another's.
    gChildPid = 0;
    gChildMasterFd = masterFd;
    gChildForegroundFd = foregroundFd;
    gChildPid = pid;
}

void watchChildren(int noteFd) {
    if (noteFd >= 0) {
        gChildNoteFd = noteFd;
        struct sigaction watch {};
        watch.sa_handler = onChildChange;
        sigemptyset(&watch.sa_mask);
        watch.sa_flags = SA_RESTART;  // and no SA_NOCLDSTOP: a stop is a change too
        gWatching = sigaction(SIGCHLD, &watch, &gUnwatched) == 0;
        return;
    }
    if (gWatching) sigaction(SIGCHLD, &gUnwatched, nullptr);
    gWatching = false;
    gChildNoteFd = -1;
}

bool hangUpAndReap(pid_t pid, int masterFd) {
    if (masterFd >= 0) close(masterFd);
    if (pid <= 0) return true;
    kill(-pid, SIGHUP);
    kill(-pid, SIGCONT);  // a stopped process takes the hang-up once it goes on
    bool reaped = false;
    for (long waited = 0;; waited += reapPollMs) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno == ECHILD)) {
            reaped = true;
            break;
        }
        if (waited >= childGraceMs) break;
        sleepMs(reapPollMs);
    }
    // Processes it left behind in its group (a process that left the group on purpose is its
    // own business), or the child itself where it ignores the hang-up.
    if (kill(-pid, 0) == 0) killAfterGrace(pid);
    return reaped;
}

void reapEnded() {
    int status = 0;
    while (waitpid(-1, &status, WNOHANG) > 0) {}
}

}  // namespace kestrova::terminal_signals
