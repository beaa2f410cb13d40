// The key wait's child on a pseudo-terminal of the program's own: the terminal opened, 80x25 in
// the settings given, and the child started on it by fork and exec, with an error pipe that
// tells a program that could not be run from one that runs.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <utility>

namespace kestrova {

// The host's error number where there was none.
inline constexpr int noError = 0;

// A file descriptor closed when it goes out of scope, unless released.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_;
};

// The child's terminal: the master side the program reads and writes, the slave side the
// child gets.
struct PseudoTerminal {
    Descriptor master;
    Descriptor slave;
};

// Opens a pseudo-terminal of the program's own, 80x25, with the settings given. The host's
// error number when there is none to be had, noError otherwise.
int openPseudoTerminal(PseudoTerminal& terminal, const termios& settings);

// A pipe's two ends.
struct Pipe {
    Descriptor readEnd;
    Descriptor writeEnd;
};

// The host's error number when no pipe can be had, noError otherwise.
int openPipe(Pipe& pipe, int flags);

// A child started: its pid, or 0 with the host's error number that kept it from running.
struct Started {
    pid_t pid = 0;
    int error = noError;
};

// Starts the program on the terminal's slave side, which the program then closes, and waits
// until it runs; the signal handlers know it from the fork on (terminal_signals::setChild). The
// child leads a session of its own with the terminal as its controlling one, its standard
// error the terminal too where the program's is the terminal it draws on or reads keys from,
// the program's own otherwise. A child whose exec failed is reaped.
Started startOnTerminal(PseudoTerminal& terminal, const std::string& program, char* const argv[],
                        char* const environment[]);

}  // namespace kestrova
