// PosixConsole: termios, signals, poll, read and write for the terminal and the keyboard. The
// bytes of a frame and the meaning of key sequences come from FrameEncoder and KeyDecoder.
#include "runtime/platform/posix_console.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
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

namespace kestrova {

namespace {

// Signals that end the process: the terminal is given back, then the signal does what it
// would have done.
constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                 SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t endingSignalCount = std::size(endingSignals);
// Signals that only wake the key wait: a resize, and a continue after a stop.
constexpr int wakeSignals[] = {SIGWINCH, SIGCONT};
constexpr std::size_t wakeSignalCount = std::size(wakeSignals);
constexpr char resizeNote = 'W';
constexpr char continueNote = 'C';

constexpr std::string_view cursorReportRequest = "\x1b[6n";

struct SavedTerminal {
    int fd = -1;
    termios settings{};
};

// What the signal handlers read. It is all set before the handlers are installed; afterwards
// only gRawMode changes, set before raw mode is entered and cleared after it is left.
SavedTerminal gTerminals[2];
int gTerminalCount = 0;
int gDisplayFd = -1;
int gWakeWriteFd = -1;
volatile sig_atomic_t gRawMode = 0;
// Autowrap on, colours reset, the cursor in the terminal's own shape and shown.
char gRestoreBytes[64];
std::size_t gRestoreLength = 0;
struct sigaction gPreviousEnding[endingSignalCount];
struct sigaction gPreviousWake[wakeSignalCount];

extern "C" void onEndingSignal(int signalNumber) {
    const int savedErrno = errno;
    if (gRawMode) {
        gRawMode = 0;
        if (gDisplayFd >= 0) {
            const ssize_t written = write(gDisplayFd, gRestoreBytes, gRestoreLength);
            static_cast<void>(written);
        }
        for (int i = 0; i < gTerminalCount; ++i) {
            tcsetattr(gTerminals[i].fd, TCSANOW, &gTerminals[i].settings);
        }
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    raise(signalNumber);  // delivered when this handler returns
    errno = savedErrno;
}

extern "C" void onWakeSignal(int signalNumber) {
    const int savedErrno = errno;
    const char note = signalNumber == SIGCONT ? continueNote : resizeNote;
    if (gWakeWriteFd >= 0) {
        const ssize_t written = write(gWakeWriteFd, &note, 1);  // a full pipe already wakes
        static_cast<void>(written);
    }
    errno = savedErrno;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

bool namesUtf8(std::string_view name) {
    for (std::string_view form : {"UTF-8", "UTF8"}) {
        for (std::size_t i = 0; i + form.size() <= name.size(); ++i) {
            if (equalsIgnoringCase(name.substr(i, form.size()), form)) return true;
        }
    }
    return false;
}

// Whether the user's locale writes UTF-8. When the locale the environment names is not
// installed, its name is taken at its word ("en_US.UTF-8"), as other terminal programs do.
bool localeIsUtf8() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale != static_cast<locale_t>(0)) {
        const bool utf8 = namesUtf8(nl_langinfo_l(CODESET, locale));
        freelocale(locale);
        return utf8;
    }
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return namesUtf8(value);
    }
    return false;
}

bool terminalTakesTrueColour() {
    const char* value = std::getenv("COLORTERM");
    return value != nullptr &&
           (std::string_view(value) == "truecolor" || std::string_view(value) == "24bit");
}

// The Linux console has no DECSCUSR: it would print the sequence's last byte.
bool terminalHasCursorShapes() {
    const char* value = std::getenv("TERM");
    return value == nullptr || std::string_view(value).substr(0, 5) != "linux";
}

FrameEncoder::Options frameOptions() {
    return {.utf8 = localeIsUtf8(),
            .trueColour = terminalTakesTrueColour(),
            .cursorShape = terminalHasCursorShapes()};
}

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

}  // namespace

PosixConsole::PosixConsole()
    : options_(frameOptions()),
      encoder_(options_),
      decoder_(KeyDecoder::Options{.utf8 = options_.utf8}) {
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

    std::string restore = "\x1b[?7h\x1b[0m";
    if (options_.cursorShape) restore += "\x1b[0 q";
    restore += "\x1b[?25h";
    gRestoreLength = std::min(restore.size(), sizeof gRestoreBytes);
    std::memcpy(gRestoreBytes, restore.data(), gRestoreLength);

    gTerminalCount = 0;
    auto keep = [](int fd) {
        termios settings{};
        if (tcgetattr(fd, &settings) == 0) gTerminals[gTerminalCount++] = {fd, settings};
    };
    if (displayFd_ >= 0) keep(displayFd_);
    if (inputIsTerminal_ && (displayFd_ < 0 || !sameDevice(STDIN_FILENO, displayFd_))) {
        keep(STDIN_FILENO);
    }
    gDisplayFd = displayFd_;

    if (displayFd_ >= 0 || gTerminalCount > 0) {
        int wake[2];
        if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeReadFd_ = wake[0];
            wakeWriteFd_ = wake[1];
            gWakeWriteFd = wakeWriteFd_;
        }
        installHandlers();
        enterRawMode();
    }
    measureWindow();
}

PosixConsole::~PosixConsole() { release(); }

void PosixConsole::installHandlers() {
    struct sigaction ending {};
    ending.sa_handler = onEndingSignal;
    sigemptyset(&ending.sa_mask);
    for (std::size_t i = 0; i < endingSignalCount; ++i) {
        sigaction(endingSignals[i], nullptr, &gPreviousEnding[i]);
        // A signal the process was started with ignored (nohup, a background job) stays so.
        if (gPreviousEnding[i].sa_handler == SIG_IGN) continue;
        sigaction(endingSignals[i], &ending, nullptr);
    }
    struct sigaction wake {};
    wake.sa_handler = onWakeSignal;
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < wakeSignalCount; ++i) {
        sigaction(wakeSignals[i], &wake, &gPreviousWake[i]);
    }
    handlersInstalled_ = true;
}

void PosixConsole::restoreHandlers() {
    if (!handlersInstalled_) return;
    for (std::size_t i = 0; i < endingSignalCount; ++i) {
        sigaction(endingSignals[i], &gPreviousEnding[i], nullptr);
    }
    for (std::size_t i = 0; i < wakeSignalCount; ++i) {
        sigaction(wakeSignals[i], &gPreviousWake[i], nullptr);
    }
    handlersInstalled_ = false;
}

// No echo, no line editing, no signals from keys (byte 3 is the break key), no flow control,
// no CR translation (Enter stays 13, line feed stays 10), no output processing (the encoder's
// line feeds only move down).
void PosixConsole::enterRawMode() {
    gRawMode = 1;
    for (int i = 0; i < gTerminalCount; ++i) {
        termios raw = gTerminals[i].settings;
        raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        raw.c_oflag &= ~OPOST;
        raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cflag &= ~(CSIZE | PARENB);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        setTerminal(gTerminals[i].fd, raw);
    }
}

void PosixConsole::leaveRawMode() {
    if (!gRawMode) return;
    if (displayFd_ >= 0) writeAll(displayFd_, std::string_view(gRestoreBytes, gRestoreLength));
    for (int i = 0; i < gTerminalCount; ++i) setTerminal(gTerminals[i].fd, gTerminals[i].settings);
    gRawMode = 0;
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
}

void PosixConsole::writeFrame(const std::string& bytes) {
    if (displayFd_ >= 0 && !bytes.empty()) writeAll(displayFd_, bytes);
}

void PosixConsole::repaint() {
    if (displayFd_ < 0) return;
    if (windowTooSmall_) {
        writeFrame(encoder_.notice("Please make the window at least 80 by 25 (it is " +
                                   std::to_string(windowColumns_) + " by " +
                                   std::to_string(windowRows_) + ")."));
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
            resized = resized || notes[i] == resizeNote;
            continued = continued || notes[i] == continueNote;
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
    writeFrame(encoder_.encode(grid));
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
    decoder.takeCursorReport();
    writeAll(displayFd_, cursorReportRequest);
    const long long deadline = nowMs() + cursorReportTimeoutMs;
    for (;;) {
        if (std::optional<Position> report = decoder.takeCursorReport()) {
            return Position{std::min(report->row, screenRows),
                            std::min(report->column, screenColumns)};
        }
        const long long remaining = deadline - nowMs();
        if (remaining <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(remaining));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) return std::nullopt;
        char chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return std::nullopt;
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
    if (displayFd_ >= 0 || gTerminalCount > 0) enterRawMode();
    measureWindow();
    encoder_.invalidate();
    noticeShown_ = false;
}

void PosixConsole::release() {
    if (released_) return;
    released_ = true;
    if (!suspended_) leaveRawMode();
    restoreHandlers();
    gWakeWriteFd = -1;
    for (int* fd : {&wakeReadFd_, &wakeWriteFd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    gDisplayFd = -1;
    gTerminalCount = 0;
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
    const int timeoutMs = inputIsTerminal_ ? decoder_.msUntilTimeout().value_or(-1) : -1;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeReadFd_, POLLIN, 0}};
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

Key PosixConsole::nextKey() {
    for (;;) {
        if (std::optional<Key> key = takeBufferedKey()) return *key;
        if (inputEnded_) return Key{KeyKind::EndOfInput, 0};
        waitForInput();
    }
}

bool PosixConsole::keyPending() {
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
