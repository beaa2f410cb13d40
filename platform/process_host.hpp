// ProcessHost: the process the program runs in: its environment, standard streams, child
// programs, replacement by another program, timed pauses and its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/refusal.hpp"
#include "terminal/cell_grid.hpp"

namespace kestrova {

enum class ChildOutcome {
    Ran,         // started and waited for; its status is not looked at
    NotStarted,  // missing, not executable, or refused
    NoMemory,    // the system had no memory to start it
    InputEnded,  // the keys ended (the terminal hung up): the child, if started, is ended
};

// The program's screen as a child program run for it sees it.
class ChildScreen {
public:
    virtual ~ChildScreen() = default;
    // What the child starts from: the cells and the cursor shown now.
    virtual const CellGrid& picture() const = 0;
    // The child has drawn: its cells and cursor become the screen's, and are shown.
    virtual void show(const CellGrid& picture) = 0;
};

class ProcessHost {
public:
    virtual ~ProcessHost() = default;

    virtual std::optional<std::string> environment(std::string_view name) = 0;

    // Whether standard input / standard output is a terminal (not a file or a pipe).
    virtual bool standardInputIsConsole() = 0;
    virtual bool standardOutputIsConsole() = 0;
    // Writes to standard output as it is (used when it is not the terminal, and for the loader
    // message after the terminal is given back). Never fails: what cannot be written is lost.
    virtual void writeStandardOutput(std::string_view bytes) = 0;
    // Writes to standard error as it is (a note once the terminal is given back). Never fails.
    virtual void writeStandardError(std::string_view bytes) = 0;

    // Starts `program` with `arguments` (argv[1] onwards) and the program's environment and
    // waits for it. The child draws on `screen`: it starts from its picture and cursor, and
    // what it writes is shown through it as it comes, cell by cell, and stays there; the keys
    // typed meanwhile are the child's.
    virtual ChildOutcome runChild(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  ChildScreen& screen) = 0;

    // Whether the program file at the host path is one of this build's, which takes over the
    // terminal a hand-off leaves in the program's raw mode and what was typed for it. Any other
    // program is started as any program is, with the terminal given back first.
    virtual bool takesHandOff(const std::string& hostPath) = 0;

    // Replaces the process by the program at the host path, with the running program's own
    // arguments (argv[1] onwards) and environment; argv[0] is the host path. Returns only on
    // failure, with the refusal: BadFormat, ArgumentsTooLong, NoMemory, NoRoomForCall (not
    // even the call could be prepared) or any other kind the host gave.
    virtual Refusal replaceWith(const std::string& hostPath) = 0;

    // Holds the program for a fixed time.
    virtual void pauseMs(int milliseconds) = 0;

    // Ends the process with the status. The caller has given the terminal back first.
    [[noreturn]] virtual void exit(int status) = 0;
};

}  // namespace kestrova
