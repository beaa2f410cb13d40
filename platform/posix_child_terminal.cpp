// runOnPseudoTerminal: the steps of one key wait on the child's own terminal, from the frames
// sent to the child hung up: the terminal (posix_pseudo_terminal), the emulator
// (child_emulator), the wait (posix_child_wait).
#include "platform/posix_child_terminal.hpp"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>

#include "platform/child_emulator.hpp"
#include "platform/posix_child_wait.hpp"
#include "platform/posix_pseudo_terminal.hpp"
#include "platform/posix_signals.hpp"

namespace kestrova {

namespace {

struct SpawnFailure {
    int hostError;
    ChildOutcome outcome;
};
constexpr SpawnFailure spawnFailures[] = {
    {ENOMEM, ChildOutcome::NoMemory},
    {EAGAIN, ChildOutcome::NoMemory},  // no process slot or memory for one
};

// Ended, stopped or cut off from its keys, the child is hung up with its terminal, and so is
// what it left behind in its process group, which gets SIGKILL after a grace. No ending signal
// comes in between: the handlers would hang it up once more.
void hangUpChild(pid_t child, int master) {
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    terminal_signals::setChild(0, -1);
    terminal_signals::hangUpAndReap(child, master);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

ChildOutcome childOutcomeOf(int hostError) {
    for (const SpawnFailure& f : spawnFailures)
        if (f.hostError == hostError) return f.outcome;
    return ChildOutcome::NotStarted;
}

ChildOutcome runOnPseudoTerminal(ChildTerminalOwner& owner, const std::string& program,
                                 char* const argv[], char* const environment[],
                                 ChildScreen& screen) {
    // What the program has drawn is on the terminal before the child starts, whatever the
    // child writes or does not write.
    owner.sendFrames();
    terminal_signals::reapEnded();  // children hung up before that have ended since
    // Without keys the wait ends at once, as the program's own wait does.
    if (keysEnded(owner.keyInput())) return ChildOutcome::InputEnded;

    PseudoTerminal terminal;
    if (const int error = openPseudoTerminal(terminal, owner.settingsAtStart()); error != noError)
        return childOutcomeOf(error);
    Pipe notes;
    if (const int error = openPipe(notes, O_CLOEXEC | O_NONBLOCK); error != noError)
        return childOutcomeOf(error);
    ChildEmulator emulator(screen.picture(), owner.writesUtf8());

    // Watched from before it exists, so that no change of its state goes unnoticed.
    terminal_signals::watchChildren(notes.writeEnd.get());
    const Started started = startOnTerminal(terminal, program, argv, environment);
    if (started.pid == 0) {
        terminal_signals::watchChildren(-1);
        return childOutcomeOf(started.error);
    }
    fcntl(terminal.master.get(), F_SETFL, fcntl(terminal.master.get(), F_GETFL) | O_NONBLOCK);
    const Ending ending = waitForChild(owner, started.pid, terminal.master.get(),
                                       notes.readEnd.get(), emulator, screen);
    terminal_signals::watchChildren(-1);
    hangUpChild(started.pid, terminal.master.release());
    return ending == Ending::KeysEnded ? ChildOutcome::InputEnded : ChildOutcome::Ran;
}

}  // namespace kestrova
