// The process's signal handling while it owns a terminal: one table of the signals that end
// the process, the stops of job control and the wake-ups. An ending signal hangs up and reaps
// a child running on the program's pseudo-terminal, discards typed keys, gives the terminal
// back (settings, autowrap, colours, cursor shape and visibility) and then takes its default
// action; a stop gives the terminal back and then stops; a continue and a resize are noted on
// the wake pipe for the program to act on.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <signal.h>

#include <string_view>
#include <vector>

namespace kestrova::terminal_signals {

// Notes the handlers write to the wake pipe.
inline constexpr char resizeNote = 'W';
inline constexpr char continueNote = 'C';

inline constexpr int maxTerminals = 2;

// What the handlers give back. Set before install(); the handlers only read it.
struct Restore {
    int displayFd = -1;  // where restoreBytes go; -1: nowhere
    int inputFd = -1;    // the terminal keys are typed on, flushed at the end; -1: none
    int terminalFds[maxTerminals] = {-1, -1};
    termios settings[maxTerminals]{};
    int terminalCount = 0;
};

// Takes the state to give back and the bytes that undo the modes the program sets, whatever
// their length; the handlers see the old state or the new one, whole, never a mix.
void setRestore(const Restore& restore, std::string_view restoreBytes);
// Installs the handlers; wakeFd is the write end of the wake pipe (or -1). A signal the
// process was started with ignored (nohup, a job started in the background) stays ignored.
void install(int wakeFd);
// Puts back the handlers that were there before install().
void uninstall();

// The ending and stopping signals that come from outside the process (not those its own faults
// raise), blocked across a hand-off: the mask crosses the exec, and the started program
// unblocks them once its handlers are in place, so a signal sent in between is handled there
// and the terminal given back. holdEnding() blocks them and returns those it blocked (not
// blocked before); releaseHeld() unblocks those, and a signal pending meanwhile is delivered.
sigset_t holdEnding();
void releaseHeld(const sigset_t& held);
// The signal numbers of a set, for the state that crosses the exec, and back.
std::vector<int> signalNumbers(const sigset_t& set);
sigset_t signalSet(const std::vector<int>& numbers);

// Whether the terminal is in the program's mode now (what the handlers must undo).
void setRaw(bool raw);
bool isRaw();

// A child running in a process group of its own (on the program's pseudo-terminal, masterFd,
// or on the process's own streams, -1): an ending signal hangs it up (hangUpAndReap) before the
// terminal is given back, and first takes back the foreground of the terminal foregroundFd
// where the child was given it. pid 0 when there is none.
void setChild(pid_t pid, int masterFd, int foregroundFd = -1);

// While the program waits for a child: a byte on noteFd at every change of a child's state,
// its stops included (SIGCHLD), so that the wait needs no timer. -1 puts back the handling
// there was before.
void watchChildren(int noteFd);

// Ends the child and what it started in its process group: closes masterFd, sends SIGHUP and
// SIGCONT to the group and reaps the child once it has ended, waiting up to childGraceMs for
// that. Whatever is left in the group then gets SIGKILL hangUpGraceMs later, from a process of
// its own, so that the program goes on (or ends) meanwhile; a child not reaped yet is reaped by
// reapEnded(). Returns whether the child was reaped. Async-signal-safe.
bool hangUpAndReap(pid_t pid, int masterFd);
inline constexpr int childGraceMs = 50;
inline constexpr int hangUpGraceMs = 1000;

// Reaps the children that have ended, without waiting.
void reapEnded();

}  // namespace kestrova::terminal_signals
