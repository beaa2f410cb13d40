// A child program on a pseudo-terminal of the program's own, 80x25: keys typed go to it as they
// come, what it writes is interpreted by a terminal emulator (libvterm, through
// ChildOutputFilter) into cells of the program's screen, and the program presents them as its
// own frames. The real terminal stays in the program's mode throughout; when the program ends
// while the child runs, the child is hung up and reaped first.
#pragma once

#include <signal.h>
#include <termios.h>

#include <optional>
#include <string>

#include "platform/process_host.hpp"
#include "terminal/cell_grid.hpp"

namespace kestrova {

// A child starts with these at their defaults, whatever this process does with them.
inline constexpr int childDefaultSignals[] = {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP};

// What the program's own terminal lends a child. Implemented by PosixConsole.
class ChildTerminalOwner {
public:
    virtual ~ChildTerminalOwner() = default;
    // Whether a child can run on a pseudo-terminal: keys come from a terminal and there is one
    // to draw on. Otherwise the child uses the terminal directly (suspend() ... resume()).
    virtual bool lendsPseudoTerminal() const = 0;
    // The terminal settings found at start, which the child's terminal gets.
    virtual const termios& settingsAtStart() const = 0;
    // Whether text is written as UTF-8 in the user's locale.
    virtual bool writesUtf8() const = 0;
    // Where typed keys are read from now; -1 while the program reads no key.
    virtual int keyInput() const = 0;
    // The read end of the wake pipe; takeWake() acts on what it noted (resize, continue).
    virtual int wakeInput() const = 0;
    virtual void takeWake() = 0;
    // For a child that uses the terminal directly.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual std::optional<Position> cursorPosition() = 0;
    // Writes the frames presented and not yet sent (the console sends a frame when the
    // program next waits, and a child's wait is not the console's).
    virtual void sendFrames() {}
};

// What a failure to start a child (fork, spawn, a pseudo-terminal, exec) means for the key
// wait: NoMemory where the system had no room, NotStarted otherwise.
ChildOutcome childOutcomeOf(int hostError);

// Runs the program with argv (argv[0] the program, a null pointer at the end) and environment
// on a new pseudo-terminal and waits for it, drawing on `screen`; the frames presented before
// are sent first. The wait ends when the child ends or stops itself, or when the keys end
// (InputEnded; also at once, without a child, when they have ended before). The child and its
// process group are then hung up; what is left of the group gets SIGKILL after a grace, while
// the program goes on. NotStarted when the program cannot be run, NoMemory when the system had
// no room to start it.
ChildOutcome runOnPseudoTerminal(ChildTerminalOwner& owner, const std::string& program,
                                 char* const argv[], char* const environment[],
                                 ChildScreen& screen);

}  // namespace kestrova
