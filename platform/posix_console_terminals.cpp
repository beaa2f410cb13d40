// ConsoleTerminals: isatty, /dev/tty, tcgetattr and tcsetattr, and the devices of a hand-off.
#include "platform/posix_console_terminals.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace kestrova {

namespace {

void setTerminal(int fd, const termios& settings) {
    while (tcsetattr(fd, TCSADRAIN, &settings) != 0 && errno == EINTR) {}
}

// The device a descriptor is open on; none where it cannot be told.
std::optional<dev_t> deviceOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    return info.st_rdev;
}

}  // namespace

ConsoleTerminals::ConsoleTerminals() {
    int display = -1;
    if (isatty(STDOUT_FILENO)) {
        display = STDOUT_FILENO;
    } else {
        display = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        ownsDisplayFd_ = display >= 0;
    }
    inputIsTerminal_ = isatty(STDIN_FILENO);
    const std::optional<dev_t> displayDevice =
        display >= 0 ? deviceOf(display) : std::optional<dev_t>{};
    if (display >= 0) keep(display, displayDevice);
    if (inputIsTerminal_) {
        const std::optional<dev_t> inputDevice = deviceOf(STDIN_FILENO);
        if (!displayDevice || !inputDevice || *inputDevice != *displayDevice) {
            keep(STDIN_FILENO, inputDevice);
        }
    }
    found_.displayFd = display;
    found_.inputFd = inputIsTerminal_ ? STDIN_FILENO : -1;
}

void ConsoleTerminals::keep(int fd, std::optional<dev_t> device) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return;
    found_.terminalFds[found_.terminalCount] = fd;
    found_.settings[found_.terminalCount] = settings;
    devices_[found_.terminalCount] = device.value_or(0);
    ++found_.terminalCount;
}

bool ConsoleTerminals::drawsOnStandardOutput() const { return found_.displayFd == STDOUT_FILENO; }

bool ConsoleTerminals::takeOver(const HandOffState& state) {
    if (state.terminals.size() != static_cast<std::size_t>(found_.terminalCount)) return false;
    termios atStart[terminal_signals::maxTerminals]{};
    for (int i = 0; i < found_.terminalCount; ++i) {
        const dev_t device = devices_[i];
        const auto handed = std::find_if(state.terminals.begin(), state.terminals.end(),
                                         [&](const HandOffState::HandedTerminal& t) {
                                             return t.device == device &&
                                                    sameSettings(t.inForce, found_.settings[i]);
                                         });
        if (handed == state.terminals.end()) return false;
        atStart[i] = handed->atStart;
    }
    if (state.input && (inputIsTerminal_ || standardInputIdentity() != state.input)) return false;
    for (int i = 0; i < found_.terminalCount; ++i) found_.settings[i] = atStart[i];
    return true;
}

void ConsoleTerminals::handOver(HandOffState& state) const {
    for (int i = 0; i < found_.terminalCount; ++i) {
        termios now{};
        if (tcgetattr(found_.terminalFds[i], &now) != 0) continue;
        state.terminals.push_back({devices_[i], found_.settings[i], now});
    }
}

// Byte 3 is then the break key, Enter stays 13 and line feed 10, and the encoder's line feeds
// only move down.
void ConsoleTerminals::enterRawMode() const {
    for (int i = 0; i < found_.terminalCount; ++i) {
        termios raw = found_.settings[i];
        raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        raw.c_oflag &= ~OPOST;
        raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cflag &= ~(CSIZE | PARENB);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        setTerminal(found_.terminalFds[i], raw);
    }
}

void ConsoleTerminals::restoreSettings() const {
    for (int i = 0; i < found_.terminalCount; ++i) {
        setTerminal(found_.terminalFds[i], found_.settings[i]);
    }
}

void ConsoleTerminals::closeAll() {
    found_.terminalCount = 0;
    if (ownsDisplayFd_) close(found_.displayFd);
    ownsDisplayFd_ = false;
    found_.displayFd = -1;
}

}  // namespace kestrova
