// The wait for the key wait's child on its pseudo-terminal: one poll loop that passes the typed
// keys to the child and what it writes to the emulator and the screen, until it ends or stops
// itself, or the keys end. It sleeps in poll until output, a key, or a note: resizes and
// continues from the signal handlers, and every change of the child's state
// (terminal_signals::watchChildren).
#pragma once

#include <sys/types.h>

#include "platform/child_emulator.hpp"
#include "platform/posix_child_terminal.hpp"

namespace kestrova {

// How the wait for a child ended.
enum class Ending {
    Ended,      // it exited or was killed, and is reaped
    Stopped,    // it stopped itself: treated as ended
    KeysEnded,  // the keyboard hung up or its input ended
};

// Waits for the child on the terminal's master side; childNotes is the read end of the notes of
// its changes. What it wrote before it ended is drawn too.
Ending waitForChild(ChildTerminalOwner& owner, pid_t child, int master, int childNotes,
                    ChildEmulator& emulator, ChildScreen& screen);

// Whether the keys have ended for good: a terminal that hung up (its reads give nothing but
// the end from now on), or an input at its end with nothing left in it. Reads nothing.
bool keysEnded(int fd);

}  // namespace kestrova
