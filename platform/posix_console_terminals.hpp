// ConsoleTerminals: the terminals a POSIX process draws on and reads its keys from, found at
// start (standard output when it is one, else /dev/tty; standard input when it is one), with the
// settings found on each, and raw mode switched on and off on them. Started by a hand-off that
// names them as they are now, the settings found are those the program before found. Only
// termios and descriptors; it sends no byte.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>

#include "platform/posix_hand_off.hpp"
#include "platform/posix_signals.hpp"

namespace kestrova {

class ConsoleTerminals {
public:
    // Finds the terminals and the settings they have now.
    ConsoleTerminals();
    // Closes /dev/tty where it was opened.
    ~ConsoleTerminals() { closeAll(); }
    ConsoleTerminals(const ConsoleTerminals&) = delete;
    ConsoleTerminals& operator=(const ConsoleTerminals&) = delete;

    // Where frames go; -1: nowhere.
    int displayFd() const { return found_.displayFd; }
    bool drawsOnStandardOutput() const;
    bool inputIsTerminal() const { return inputIsTerminal_; }
    // How many terminals there are (the display and standard input may be one).
    int count() const { return found_.terminalCount; }
    // The descriptors and the settings found, as the signal handlers give them back.
    const terminal_signals::Restore& found() const { return found_; }
    const termios& settingsAtStart() const { return found_.settings[0]; }

    // Takes over from the program before where its state names these terminals, each still in
    // the settings it left in force, and the same file or pipe for keys where they come from
    // one: then the settings found are those it found. Whether it did.
    bool takeOver(const HandOffState& state);
    // The terminals for the program started next: each device with the settings found and those
    // in force now.
    void handOver(HandOffState& state) const;

    // No echo, no line editing, no signals from keys, no flow control, no CR translation, no
    // output processing; and back to the settings found.
    void enterRawMode() const;
    void restoreSettings() const;
    // Draws on nothing and gives nothing back any more.
    void closeAll();

private:
    void keep(int fd, std::optional<dev_t> device);

    terminal_signals::Restore found_;
    dev_t devices_[terminal_signals::maxTerminals]{};  // each terminal's, 0 where not told
    bool ownsDisplayFd_ = false;
    bool inputIsTerminal_ = false;
};

}  // namespace kestrova
