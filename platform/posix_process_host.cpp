// PosixProcessHost: getenv, isatty, write, posix_spawn and waitpid, execve, nanosleep and
// _exit for the run-time layer. Keeps no state besides the program's own argv and the terminal
// it lends children.
#include "platform/posix_process_host.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <new>

#include "platform/posix_hand_off.hpp"
#include "platform/posix_signals.hpp"
#include "platform/posix_write.hpp"

extern char** environ;

namespace kestrova {

namespace {

// Why execve refused to replace the process.
struct ExecFailure {
    int hostError;
    Refusal refusal;
};
constexpr ExecFailure execFailures[] = {
    {ENOEXEC, Refusal::BadFormat},       // not a program this host can start
    {EINVAL, Refusal::BadFormat},        // an executable the loader finds malformed
    {ELIBBAD, Refusal::BadFormat},       // its interpreter is in a format the loader lacks
    {E2BIG, Refusal::ArgumentsTooLong},  // the arguments and environment are too large
    {ENOMEM, Refusal::NoMemory},         // no memory for the new program
    {ENOENT, Refusal::NotFound},         // gone since it was found
    {EACCES, Refusal::NoPermission},     // execution refused
    {EPERM, Refusal::NoPermission},
    {ETXTBSY, Refusal::InUse},  // open for writing by another process
    {EMFILE, Refusal::NoHandleLeft},
    {ENFILE, Refusal::NoHandleLeft},
    {EIO, Refusal::DeviceFailed},
};

Refusal execRefusalOf(int hostError) {
    for (const ExecFailure& f : execFailures)
        if (f.hostError == hostError) return f.refusal;
    return Refusal::Other;
}

// Ignores a signal for as long as it lives, then puts back what was there.
class SignalIgnored {
public:
    explicit SignalIgnored(int signalNumber) : signalNumber_(signalNumber) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        restore_ = ::sigaction(signalNumber_, &ignore, &previous_) == 0;
    }
    ~SignalIgnored() {
        if (restore_) ::sigaction(signalNumber_, &previous_, nullptr);
    }
    SignalIgnored(const SignalIgnored&) = delete;
    SignalIgnored& operator=(const SignalIgnored&) = delete;

private:
    int signalNumber_;
    struct sigaction previous_ {};
    bool restore_ = false;
};

// The argv of a child: the program, its arguments and a null pointer; none when there is no
// memory for it.
std::optional<std::vector<char*>> childArgv(const std::string& program,
                                            const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    try {
        argv.reserve(arguments.size() + 2);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// How a child is spawned: the signals of childDefaultSignals at their defaults, none blocked,
// in a process group of its own, which takes the terminal's foreground where this process has
// it (foregroundTerminal), so that the child reads keys, and what it leaves in the group is
// ended with it.
class SpawnAttributes {
public:
    explicit SpawnAttributes(int foreground)
        : error_(posix_spawnattr_init(&attributes_)),
          actionsError_(posix_spawn_file_actions_init(&actions_)) {
        if (error_ == 0) error_ = actionsError_;
        if (error_ != 0) return;
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int s : childDefaultSignals) sigaddset(&defaults, s);
        sigset_t noneBlocked;
        sigemptyset(&noneBlocked);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setsigmask(&attributes_, &noneBlocked);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
        if (foreground >= 0)
            error_ = posix_spawn_file_actions_addtcsetpgrp_np(&actions_, foreground);
    }
    ~SpawnAttributes() {
        if (actionsError_ == 0) posix_spawn_file_actions_destroy(&actions_);
        if (error_ == 0 || actionsError_ == 0) posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // The host's error number when the attributes could not be made, 0 otherwise.
    int error() const { return error_; }
    const posix_spawnattr_t* get() const { return &attributes_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
    int error_;
    int actionsError_;
};

// The terminal whose foreground this process has, of its standard streams: the one a child on
// them reads keys from. -1 where there is none (no terminal, a job in the background).
int foregroundTerminal() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp()) return fd;
    return -1;
}

// Waits for the child to end or stop itself (treated as ended, as on the pseudo-terminal).
void waitForChild(pid_t child) {
    int status = 0;
    // ECHILD (SIGCHLD ignored by whoever started us) also means it has ended.
    while (::waitpid(child, &status, WUNTRACED) < 0 && errno == EINTR) {}
}

// Once the child has ended or stopped: the terminal's foreground comes back to this process
// (SIGTTOU held, as the process is in the background until then), and the child's group is
// hung up, what is left of it killed after a grace. No ending signal comes in between.
void endChild(pid_t child, int foreground) {
    sigset_t all, previous;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &previous);
    terminal_signals::setChild(0, -1);
    if (foreground >= 0) ::tcsetpgrp(foreground, ::getpgrp());
    terminal_signals::hangUpAndReap(child, -1);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Spawns the program on the process's own streams and waits for it to end.
// An ending signal meanwhile ends the child's group too (terminal_signals::setChild).
ChildOutcome spawnAndWait(const std::string& program, char* const argv[]) {
    const int foreground = foregroundTerminal();
    const SpawnAttributes attributes(foreground);
    if (attributes.error() != 0) return childOutcomeOf(attributes.error());
    // The keyboard's signals belong to the child while it runs; ignored before it exists, so a
    // key typed as it starts cannot end this process.
    const SignalIgnored interrupt(SIGINT);
    const SignalIgnored quit(SIGQUIT);
    pid_t child = 0;
    const int error =
        posix_spawn(&child, program.c_str(), attributes.actions(), attributes.get(), argv, environ);
    if (error != 0) return childOutcomeOf(error);
    terminal_signals::setChild(child, -1, foreground);
    waitForChild(child);  // its status is not looked at
    endChild(child, foreground);
    return ChildOutcome::Ran;
}

// The screen takes the cursor where the child left the terminal's, where the terminal tells.
void takeCursorBack(ChildTerminalOwner& terminal, ChildScreen& screen) {
    const std::optional<Position> cursor = terminal.cursorPosition();
    if (!cursor) return;
    CellGrid picture = screen.picture();
    picture.cursor = *cursor;
    screen.show(picture);
}

}  // namespace

PosixProcessHost::PosixProcessHost(int argc, char** argv) : argc_(argc), argv_(argv) {}

std::optional<std::string> PosixProcessHost::environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool PosixProcessHost::standardInputIsConsole() { return ::isatty(STDIN_FILENO) == 1; }

bool PosixProcessHost::standardOutputIsConsole() { return ::isatty(STDOUT_FILENO) == 1; }

void PosixProcessHost::writeStandardOutput(std::string_view bytes) {
    const SignalIgnored brokenPipe(SIGPIPE);
    writeFully(STDOUT_FILENO, bytes, neverWait);
}

void PosixProcessHost::writeStandardError(std::string_view bytes) {
    const SignalIgnored brokenPipe(SIGPIPE);
    writeFully(STDERR_FILENO, bytes, neverWait);
}

ChildOutcome PosixProcessHost::runChild(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        ChildScreen& screen) {
    std::optional<std::vector<char*>> argv = childArgv(program, arguments);
    if (!argv) return ChildOutcome::NoMemory;
    if (terminal_ != nullptr && terminal_->lendsPseudoTerminal())
        return runOnPseudoTerminal(*terminal_, program, argv->data(), environ, screen);
    return runOnOwnStreams(program, argv->data(), screen);
}

// The child has the terminal as the user had it, with the cursor where ours is; once it has
// ended, only its cursor is taken back.
ChildOutcome PosixProcessHost::runOnOwnStreams(const std::string& program, char* const argv[],
                                               ChildScreen& screen) {
    if (terminal_ != nullptr) terminal_->suspend();
    const ChildOutcome outcome = spawnAndWait(program, argv);
    if (terminal_ != nullptr) {
        terminal_->resume();
        if (outcome == ChildOutcome::Ran) takeCursorBack(*terminal_, screen);
    }
    return outcome;
}

bool PosixProcessHost::takesHandOff(const std::string& hostPath) {
    return isProgramOfThisBuild(hostPath);
}

Refusal PosixProcessHost::replaceWith(const std::string& hostPath) {
    std::vector<char*> argv;
    try {
        argv.reserve(static_cast<std::size_t>(argc_ > 0 ? argc_ : 1) + 1);
    } catch (const std::bad_alloc&) {
        return Refusal::NoRoomForCall;
    }
    argv.push_back(const_cast<char*>(hostPath.c_str()));
    for (int i = 1; i < argc_; ++i) argv.push_back(argv_[i]);
    argv.push_back(nullptr);
    ::execve(hostPath.c_str(), argv.data(), environ);
    return execRefusalOf(errno);
}

void PosixProcessHost::pauseMs(int milliseconds) {
    // What the program has drawn is on the terminal meanwhile.
    if (terminal_ != nullptr) terminal_->sendFrames();
    if (milliseconds <= 0) return;
    timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec left{};
    while (::nanosleep(&wait, &left) != 0 && errno == EINTR) wait = left;
}

void PosixProcessHost::exit(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace kestrova
