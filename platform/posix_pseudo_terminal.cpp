// The pseudo-terminal: posix_openpt by hand, and fork and exec with an error pipe.
#include "platform/posix_pseudo_terminal.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/posix_child_terminal.hpp"
#include "platform/posix_signals.hpp"
#include "terminal/cell_grid.hpp"

namespace kestrova {

namespace {

// The status of a child whose exec failed, as a shell gives a command it cannot run.
constexpr int execFailedStatus = 127;

// Whether two descriptors are the same terminal.
bool sameTerminal(int a, int b) {
    struct stat first {};
    struct stat second {};
    return isatty(a) == 1 && isatty(b) == 1 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
           first.st_rdev == second.st_rdev;
}

// Whether the program's standard error is the terminal it draws on or reads keys from: the
// child's errors then go to its own terminal, and so onto the screen, as everything it writes.
// Otherwise they go where the program's go (a log, another terminal).
bool errorsOnScreen() {
    return sameTerminal(STDERR_FILENO, STDOUT_FILENO) || sameTerminal(STDERR_FILENO, STDIN_FILENO);
}

// In the child, between fork and exec: only async-signal-safe calls. The child leads a session
// of its own with the terminal as its controlling one; its standard error is that terminal, or
// the program's own (errorsOnScreen); its error, if exec fails, goes to the error pipe.
[[noreturn]] void execInChild(int slave, bool errorsToSlave, int errorPipe, const char* program,
                              char* const argv[], char* const environment[]) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    if (errorsToSlave) dup2(slave, STDERR_FILENO);
    if (slave > STDERR_FILENO) close(slave);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int s : childDefaultSignals) sigaction(s, &fallback, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, environment);
    const int error = errno;
    const ssize_t written = write(errorPipe, &error, sizeof error);
    static_cast<void>(written);
    _exit(execFailedStatus);
}

// The size of a buffer that holds a pseudo-terminal's name ("/dev/pts/N").
constexpr std::size_t terminalNameSize = 128;

void reap(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

// What the child's exec sent through the error pipe: its error number, or noError when the exec
// succeeded and so closed the pipe.
int execErrorOf(int errorPipe) {
    int error = noError;
    ssize_t got;
    while ((got = read(errorPipe, &error, sizeof error)) < 0 && errno == EINTR) {}
    return got == static_cast<ssize_t>(sizeof error) ? error : noError;
}

}  // namespace

void Descriptor::reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

// Opens a pseudo-terminal of the program's own, 80x25, with the settings given. The host's
// error number when there is none to be had, noError otherwise.
int openPseudoTerminal(PseudoTerminal& terminal, const termios& settings) {
    terminal.master.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.master.get() < 0) return errno;
    const int master = terminal.master.get();
    char slaveName[terminalNameSize];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        return errno;
    }
    terminal.slave.reset(open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.slave.get() < 0) return errno;
    tcsetattr(terminal.slave.get(), TCSANOW, &settings);
    winsize size{};
    size.ws_row = screenRows;
    size.ws_col = screenColumns;
    ioctl(terminal.slave.get(), TIOCSWINSZ, &size);
    return noError;
}

// The host's error number when no pipe can be had, noError otherwise.
int openPipe(Pipe& pipe, int flags) {
    int ends[2];
    if (pipe2(ends, flags) != 0) return errno;
    pipe.readEnd.reset(ends[0]);
    pipe.writeEnd.reset(ends[1]);
    return noError;
}

// Starts the program on the terminal's slave side, which the program then closes, and waits
// until it runs. A child whose exec failed is reaped.
Started startOnTerminal(PseudoTerminal& terminal, const std::string& program, char* const argv[],
                        char* const environment[]) {
    Pipe execErrors;
    if (const int error = openPipe(execErrors, O_CLOEXEC); error != noError) return {0, error};
    const bool errorsToSlave = errorsOnScreen();
    const pid_t child = fork();
    if (child == 0) {
        execInChild(terminal.slave.get(), errorsToSlave, execErrors.writeEnd.get(), program.c_str(),
                    argv, environment);
    }
    const int forkError = errno;
    terminal.slave.reset();
    execErrors.writeEnd.reset();
    if (child < 0) return {0, forkError};
    terminal_signals::setChild(child, terminal.master.get());
    if (const int error = execErrorOf(execErrors.readEnd.get()); error != noError) {
        terminal_signals::setChild(0, -1);
        reap(child);
        return {0, error};
    }
    return {child, noError};
}

}  // namespace kestrova
