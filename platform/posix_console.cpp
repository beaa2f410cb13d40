// PosixConsole: termios, signals, poll, read and write for the terminal and the keyboard. The
// bytes of a frame and the meaning of key sequences come from FrameEncoder and KeyDecoder.
#include "platform/posix_console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/posix_hand_off.hpp"
#include "platform/terminfo_capabilities.hpp"
#include "terminal/size_notice.hpp"

namespace kestrova {

namespace {

constexpr std::string_view cursorReportRequest = "\x1b[6n";

// Modes a program that ended badly may have left on, which would turn clicks and pastes into
// typed text: every mouse report (X10, normal, button, any-event, UTF-8, SGR, urxvt) and
// bracketed paste. One reset of them all: a terminal resets each mode it is given. It goes out
// with the first write, the start-up query.
constexpr std::string_view inputModesOff = "\x1b[?9;1000;1002;1003;1005;1006;1015;2004l";

long long nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else {
            return;  // the terminal is gone; there is nowhere left to draw
        }
    }
}

void setTerminal(int fd, const termios& settings) {
    while (tcsetattr(fd, TCSADRAIN, &settings) != 0 && errno == EINTR) {}
}

bool sameDevice(int a, int b) {
    struct stat sa {
    }, sb{};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

std::optional<std::pair<dev_t, ino_t>> identityOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

dev_t deviceOf(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? info.st_rdev : dev_t{0};
}

// Whether the program before this one handed over the terminals found here: the same devices,
// each still in the settings it left in force, and the same file or pipe for keys where they
// come from one. Then the settings found at start are those it found.
bool takeOver(const HandOffState& state, terminal_signals::Restore& restore, bool inputIsTerminal) {
    if (state.terminals.size() != static_cast<std::size_t>(restore.terminalCount)) return false;
    termios atStart[terminal_signals::maxTerminals]{};
    for (int i = 0; i < restore.terminalCount; ++i) {
        const dev_t device = deviceOf(restore.terminalFds[i]);
        const auto handed = std::find_if(state.terminals.begin(), state.terminals.end(),
                                         [&](const HandOffState::HandedTerminal& t) {
                                             return t.device == device &&
                                                    sameSettings(t.inForce, restore.settings[i]);
                                         });
        if (handed == state.terminals.end()) return false;
        atStart[i] = handed->atStart;
    }
    if (state.input && (inputIsTerminal || identityOf(STDIN_FILENO) != state.input)) return false;
    for (int i = 0; i < restore.terminalCount; ++i) restore.settings[i] = atStart[i];
    return true;
}

}  // namespace

PosixConsole::PosixConsole()
    : capabilities_(readTerminalCapabilities(TerminalEnvironment::ofProcess())),
      encoder_(capabilities_),
      decoder_(capabilities_) {
    // What the program before this one in the process left for it, out of the environment
    // before anything can see it.
    const std::optional<HandOffState> handedOver = takeHandOff();
    if (isatty(STDOUT_FILENO)) {
        displayFd_ = STDOUT_FILENO;
    } else {
        const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            displayFd_ = fd;
            ownsDisplayFd_ = true;
        }
    }
    inputIsTerminal_ = isatty(STDIN_FILENO);

    terminal_signals::Restore restore;
    auto keep = [&](int fd) {
        termios settings{};
        if (tcgetattr(fd, &settings) != 0) return;
        restore.terminalFds[restore.terminalCount] = fd;
        restore.settings[restore.terminalCount] = settings;
        ++restore.terminalCount;
    };
    if (displayFd_ >= 0) keep(displayFd_);
    if (inputIsTerminal_ && (displayFd_ < 0 || !sameDevice(STDIN_FILENO, displayFd_))) {
        keep(STDIN_FILENO);
    }
    restore.displayFd = displayFd_;
    restore.inputFd = inputIsTerminal_ ? STDIN_FILENO : -1;
    // Handed over, the terminal is still in the raw mode of the program before, and the
    // settings to give back are those it found; what it read and did not use comes first.
    const bool handedOn = handedOver && takeOver(*handedOver, restore, inputIsTerminal_);

    if (displayFd_ >= 0 && refusesToStart(capabilities_)) {
        // Nothing is sent: the program ends with a message, the terminal left as the user had
        // it.
        if (handedOn) {
            for (int i = 0; i < restore.terminalCount; ++i)
                setTerminal(restore.terminalFds[i], restore.settings[i]);
        }
        cannotDraw_ = true;
        released_ = true;
        if (ownsDisplayFd_) close(displayFd_);
        displayFd_ = -1;
        return;
    }
    if (handedOn && inputIsTerminal_) decoder_.resumeWith(handedOver->keys);
    if (handedOn && handedOver->input) {
        inputLength_ = std::min(handedOver->inputBytes.size(), inputBuffer_.size());
        std::copy_n(handedOver->inputBytes.begin(), inputLength_, inputBuffer_.begin());
    }

    // The encoder's restore, and the keypad back in local mode.
    restoreBytes_ = encoder_.restore() + capabilities_.keypadLocal;
    terminals_ = restore;
    terminal_signals::setRestore(restore, restoreBytes_);

    if (displayFd_ >= 0 || terminals_.terminalCount > 0) {
        int wake[2];
        if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeReadFd_ = wake[0];
            wakeWriteFd_ = wake[1];
        }
        installHandlers();
        enterRawMode();
        pendingModes_.insert(0, inputModesOff);
    }
    measureWindow();
}

PosixConsole::~PosixConsole() { release(); }

void PosixConsole::installHandlers() {
    terminal_signals::install(wakeWriteFd_);
    handlersInstalled_ = true;
}

void PosixConsole::restoreHandlers() {
    if (!handlersInstalled_) return;
    terminal_signals::uninstall();
    handlersInstalled_ = false;
}

// No echo, no line editing, no signals from keys (byte 3 is the break key), no flow control,
// no CR translation (Enter stays 13, line feed stays 10), no output processing (the encoder's
// line feeds only move down).
void PosixConsole::enterRawMode() {
    terminal_signals::setRaw(true);
    for (int i = 0; i < terminals_.terminalCount; ++i) {
        termios raw = terminals_.settings[i];
        raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        raw.c_oflag &= ~OPOST;
        raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cflag &= ~(CSIZE | PARENB);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        setTerminal(terminals_.terminalFds[i], raw);
    }
    // The keypad in transmit mode, so that the keys send the entry's key strings.
    pendingModes_ = capabilities_.keypadTransmit;
}

void PosixConsole::leaveRawMode() {
    if (!terminal_signals::isRaw()) {
        sendFrames();
        return;
    }
    if (!handedOff_) giveBackModes();  // a hand-off gave them back already
    for (int i = 0; i < terminals_.terminalCount; ++i) {
        setTerminal(terminals_.terminalFds[i], terminals_.settings[i]);
    }
    terminal_signals::setRaw(false);
}

// The last frame and the restore of only what the frames changed, in one write. (A signal's
// restore, sent from its handler, is the whole one.)
void PosixConsole::giveBackModes() {
    // The keypad mode not sent yet is not needed, nor then its undoing: the restore follows.
    const bool keypadSent = pendingModes_.empty();
    pendingModes_.clear();
    if (displayFd_ >= 0) {
        unsent_ += encoder_.giveBack();
        if (keypadSent) unsent_ += capabilities_.keypadLocal;
    }
    sendFrames();
}

void PosixConsole::measureWindow() {
    winsize size{};
    if (displayFd_ >= 0 && ioctl(displayFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
        windowColumns_ = size.ws_col;
        windowRows_ = size.ws_row;
        windowTooSmall_ = windowColumns_ < screenColumns || windowRows_ < screenRows;
    } else {
        windowTooSmall_ = false;  // a terminal that does not say is taken to be large enough
    }
    encoder_.setWindowColumns(windowColumns_);
    refreshSignalRestore();
}

// The restore a signal's handler sends follows the window's width: the tab stops put back
// reach across it.
void PosixConsole::refreshSignalRestore() {
    if (released_ || displayFd_ < 0) return;
    std::string bytes = encoder_.restore() + capabilities_.keypadLocal;
    if (bytes == restoreBytes_) return;
    restoreBytes_ = std::move(bytes);
    terminal_signals::setRestore(terminals_, restoreBytes_);
}

void PosixConsole::writeToDisplay(std::string_view bytes) {
    if (displayFd_ < 0) return;
    if (pendingModes_.empty()) {
        writeAll(displayFd_, bytes);
        return;
    }
    std::string out = std::move(pendingModes_);
    pendingModes_.clear();
    out += bytes;
    writeAll(displayFd_, out);
}

void PosixConsole::writeFrame(const std::string& bytes) {
    unsent_ += bytes;
    sendFrames();
}

void PosixConsole::sendFrames() {
    if (!unsent_.empty()) writeToDisplay(unsent_);
    unsent_.clear();
}

void PosixConsole::repaint() {
    if (displayFd_ < 0) return;
    if (windowTooSmall_) {
        writeFrame(encoder_.notice(sizeNoticeLines(windowColumns_, windowRows_)));
        noticeShown_ = true;
        return;
    }
    if (hasGrid_) writeFrame(encoder_.encode(lastGrid_));
}

void PosixConsole::takeSignals(bool repaintNow) {
    if (wakeReadFd_ < 0) return;
    bool resized = false, continued = false;
    char notes[64];
    for (;;) {
        const ssize_t n = read(wakeReadFd_, notes, sizeof notes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            resized = resized || notes[i] == terminal_signals::resizeNote;
            continued = continued || notes[i] == terminal_signals::continueNote;
        }
    }
    if ((!resized && !continued) || suspended_ || released_) return;
    // After a stop the shell may have put the terminal back in its own modes.
    if (continued) enterRawMode();
    measureWindow();
    encoder_.invalidate();
    noticeShown_ = false;
    if (repaintNow) repaint();
}

void PosixConsole::present(const CellGrid& grid) {
    lastGrid_ = grid;
    hasGrid_ = true;
    if (displayFd_ < 0 || suspended_ || released_) return;
    takeSignals(false);
    if (windowTooSmall_) {
        if (!noticeShown_) repaint();
        return;
    }
    // Sent when the program next waits or gives the terminal back, so that the restore at
    // the end goes out in the same write as the last frame.
    unsent_ += encoder_.encode(grid);
}

void PosixConsole::invalidate() { encoder_.invalidate(); }

void PosixConsole::bell() {
    if (displayFd_ >= 0) encoder_.bell();
}

std::optional<Position> PosixConsole::cursorPosition() {
    if (displayFd_ < 0 || suspended_ || released_) return std::nullopt;
    // The answer comes on the terminal's input: standard input when keys come from it,
    // otherwise the drawing terminal itself, whose other bytes are no keys of ours.
    const int fd = inputIsTerminal_ ? STDIN_FILENO : displayFd_;
    KeyDecoder elsewhere;
    KeyDecoder& decoder = inputIsTerminal_ ? decoder_ : elsewhere;
    decoder.takeCursorReports();
    decoder.takeTabStopReport();  // one that came before the request answers nothing
    sendFrames();                 // the request is a query of its own, not part of a frame
    // The first request is the start-up query. It also probes for REP (the answers show
    // whether it moved the cursor), and asks for the tab stops where the terminal tells them,
    // ahead of the position request, so that the answer comes before the position's.
    const bool startup = !startupQueried_;
    startupQueried_ = true;
    const bool probe = startup && !capabilities_.repeatGlyph;
    const bool askTabStops = startup && capabilities_.reportsTabStops;
    std::string request(askTabStops ? tabStopRequest : std::string_view());
    request += probe ? repeatProbeRequest(capabilities_) : std::string(cursorReportRequest);
    writeToDisplay(request);
    const std::size_t answers = probe ? 2 : 1;
    std::vector<Position> reports;
    // The cursor is where the first answer put it; the probe's verdict needs both.
    auto answer = [&]() -> std::optional<Position> {
        if (probe && repeatProbeVerdict(reports, windowColumns_).value_or(false)) {
            // Found before the first frame: the encoder starts again with it.
            capabilities_.repeatGlyph = true;
            encoder_ = FrameEncoder(capabilities_);
            encoder_.setWindowColumns(windowColumns_);
        }
        // The stops only from an answer within this wait; without one, as if never asked.
        if (askTabStops) {
            if (std::optional<std::vector<int>> stops = decoder.takeTabStopReport()) {
                encoder_.setTabStopsFound(std::move(*stops));
                refreshSignalRestore();
            }
        }
        if (reports.empty()) return std::nullopt;
        return Position{std::min(reports.front().row, screenRows),
                        std::min(reports.front().column, screenColumns)};
    };
    const long long deadline = nowMs() + cursorReportTimeoutMs;
    for (;;) {
        for (const Position& report : decoder.takeCursorReports()) reports.push_back(report);
        if (reports.size() >= answers) return answer();
        const long long remaining = deadline - nowMs();
        if (remaining <= 0) return answer();
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(remaining));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) return answer();
        char chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return answer();
        decoder.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
}

void PosixConsole::suspend() {
    if (released_ || suspended_) return;
    leaveRawMode();
    suspended_ = true;
}

void PosixConsole::resume() {
    if (released_ || !suspended_) return;
    suspended_ = false;
    if (displayFd_ >= 0 || terminals_.terminalCount > 0) enterRawMode();
    measureWindow();
    encoder_.invalidate();
    noticeShown_ = false;
}

void PosixConsole::handOff() {
    if (released_ || handedOff_) return;
    // The screen's modes go back as at the end; the terminal's settings stay the program's,
    // so that nothing typed until the next program takes over is echoed or ends the process.
    if (!suspended_ && terminal_signals::isRaw()) {
        giveBackModes();
    } else {
        sendFrames();
    }
    HandOffState state;
    for (int i = 0; i < terminals_.terminalCount; ++i) {
        termios now{};
        if (tcgetattr(terminals_.terminalFds[i], &now) != 0) continue;
        state.terminals.push_back(
            {deviceOf(terminals_.terminalFds[i]), terminals_.settings[i], now});
    }
    if (inputIsTerminal_) {
        state.keys = decoder_.unread();
    } else {
        state.input = identityOf(STDIN_FILENO);
        if (state.input) {
            state.inputBytes.assign(
                inputBuffer_.begin() + static_cast<std::ptrdiff_t>(inputPosition_),
                inputBuffer_.begin() + static_cast<std::ptrdiff_t>(inputLength_));
        }
    }
    leaveHandOff(state);
    handedOff_ = true;
}

void PosixConsole::release() {
    if (released_) return;
    released_ = true;
    if (handedOff_) dropHandOff();  // the program was not replaced after all
    if (!suspended_) leaveRawMode();
    restoreHandlers();
    for (int* fd : {&wakeReadFd_, &wakeWriteFd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    terminal_signals::setRestore(terminal_signals::Restore{}, {});
    terminals_.terminalCount = 0;
    if (ownsDisplayFd_) close(displayFd_);
    displayFd_ = -1;
}

std::optional<Key> PosixConsole::takeBufferedKey() {
    if (inputIsTerminal_) return decoder_.take();
    if (inputPosition_ < inputLength_) return Key{KeyKind::Byte, inputBuffer_[inputPosition_++]};
    return std::nullopt;
}

void PosixConsole::readInput(int fd, KeyDecoder& decoder) {
    if (inputIsTerminal_) {
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            decoder.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
            return;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        inputEnded_ = true;
        decoder.finish();
        return;
    }
    const ssize_t n = read(fd, inputBuffer_.data(), inputBuffer_.size());
    if (n > 0) {
        inputLength_ = static_cast<std::size_t>(n);
        inputPosition_ = 0;
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    inputEnded_ = true;
}

void PosixConsole::waitForInput() {
    sendFrames();
    const int timeoutMs = inputIsTerminal_ ? decoder_.msUntilTimeout().value_or(-1) : -1;
    // While keys are held only a hang-up of the input is looked at.
    const short inputEvents = keysHeld() ? 0 : POLLIN;
    pollfd fds[2] = {{STDIN_FILENO, inputEvents, 0}, {wakeReadFd_, POLLIN, 0}};
    const nfds_t count = wakeReadFd_ >= 0 ? 2 : 1;
    const long long start = nowMs();
    const int ready = poll(fds, count, timeoutMs);
    if (inputIsTerminal_) decoder_.tick(static_cast<int>(std::min(nowMs() - start, 1000LL)));
    if (ready < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        inputEnded_ = true;
        decoder_.finish();
        return;
    }
    if (count == 2 && fds[1].revents != 0) takeSignals(true);
    if (fds[0].revents & POLLNVAL) {
        inputEnded_ = true;  // standard input is closed
        decoder_.finish();
    } else if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        readInput(STDIN_FILENO, decoder_);
    }
}

bool PosixConsole::lendsPseudoTerminal() const {
    return displayFd_ == STDOUT_FILENO && inputIsTerminal_ && terminals_.terminalCount > 0 &&
           !suspended_ && !released_;
}

int PosixConsole::keyInput() const { return keysHeld() ? -1 : STDIN_FILENO; }

// Typed keys wait while the window is too small: the user cannot see what they answer.
bool PosixConsole::keysHeld() const {
    return windowTooSmall_ && inputIsTerminal_ && wakeReadFd_ >= 0 && !suspended_ && !released_;
}

Key PosixConsole::nextKey() {
    for (;;) {
        if (!keysHeld()) {
            if (std::optional<Key> key = takeBufferedKey()) return *key;
        }
        if (inputEnded_) return Key{KeyKind::EndOfInput, 0};
        waitForInput();
    }
}

bool PosixConsole::keyPending() {
    if (keysHeld()) return false;
    if (inputIsTerminal_) return decoder_.pendingKeys() > 0;
    return inputPosition_ < inputLength_;
}

void PosixConsole::discardPending() {
    if (inputIsTerminal_) {
        tcflush(STDIN_FILENO, TCIFLUSH);
        decoder_.clear();
    } else {
        inputPosition_ = inputLength_;
    }
}

}  // namespace kestrova
