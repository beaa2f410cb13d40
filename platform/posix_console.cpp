// PosixConsole: the start, the frames kept until the program waits, the wait for a key or a
// signal, and the ways out. Raw mode is ConsoleTerminals', the keys KeyInput's, the bytes of a
// frame and of the modes the FrameEncoder's, the questions to the terminal posix_terminal_query's.
#include "platform/posix_console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/posix_clock.hpp"
#include "platform/posix_hand_off.hpp"
#include "platform/posix_signals.hpp"
#include "platform/posix_terminal_query.hpp"
#include "platform/posix_write.hpp"
#include "platform/terminfo_capabilities.hpp"
#include "terminal/size_notice.hpp"

namespace kestrova {

namespace {

// Modes a program that ended badly may have left on, which would turn clicks and pastes into
// typed text: every mouse report (X10, normal, button, any-event, UTF-8, SGR, urxvt) and
// bracketed paste. One reset of them all: a terminal resets each mode it is given. It goes out
// with the first write, the start-up query.
constexpr std::string_view inputModesOff = "\x1b[?9;1000;1002;1003;1005;1006;1015;2004l";

// The keys of the terminal's own settings that raise a signal where its ISIG is on, raised as
// theirs while the notice shows (Ctrl+C is the Break key of the decoder).
struct SignalKey {
    std::size_t controlCharacter;  // its index in c_cc
    int signalNumber;
};
constexpr SignalKey noticeSignalKeys[] = {{VQUIT, SIGQUIT}, {VSUSP, SIGTSTP}};

// To the terminal, however long it takes: a terminal that is gone leaves nowhere to draw.
void writeAll(int fd, std::string_view bytes) { writeFully(fd, bytes, waitUntilWritable); }

}  // namespace

// ------------------------------------------------------------------------------------------
// The start

PosixConsole::PosixConsole()
    : capabilities_(readTerminalCapabilities(TerminalEnvironment::ofProcess())) {
    // What the program before this one in the process left for it, out of the environment
    // before anything can see it.
    const std::optional<HandOffState> handedOver = takeHandOff();
    // Handed over, the terminal is still in the raw mode of the program before, and the
    // settings to give back are those it found; what it read and did not use comes first.
    const bool handedOn = handedOver && terminals_.takeOver(*handedOver);
    // The ending signals the program before held across the exec, unblocked once the
    // terminal is given back or the handlers that give it back are in place: one sent in
    // between is handled now.
    const sigset_t held =
        terminal_signals::signalSet(handedOver ? handedOver->heldSignals : std::vector<int>{});
    input_ = KeyInput::ofStandardInput(inputIsTerminal(), capabilities_);
    if (hasDisplay() && refusesToStart(capabilities_)) {
        leaveAsFound(handedOn);
        terminal_signals::releaseHeld(held);
        return;
    }
    if (handedOn) input_->takeOver(*handedOver);
    measureWindow();
    takeTerminals();
    terminal_signals::releaseHeld(held);
    if (hasDisplay()) queryAtStart();
    followWindow();
    followNoticeKeys();
}

// Nothing is sent: the program ends with a message, the terminal left as the user had it.
void PosixConsole::leaveAsFound(bool handedOn) {
    if (handedOn) terminals_.restoreSettings();
    stage_ = Stage::LeftAsFound;
    terminals_.closeAll();
}

// The handlers first, with the whole restore (the encoder's for the entry; what the query
// finds changes it only where it finds tab stops, and followWindow sets it again), then raw
// mode.
void PosixConsole::takeTerminals() {
    encoder_.setWindowColumns(windowColumns_);
    restoreBytes_ = signalRestore();
    terminal_signals::setRestore(terminals_.found(), restoreBytes_);
    if (!hasDisplay() && terminals_.count() == 0) return;
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeReadFd_ = wake[0];
        wakeWriteFd_ = wake[1];
    }
    terminal_signals::install(wakeWriteFd_);
    handlersInstalled_ = true;
    if (wakeReadFd_ >= 0) {
        watchFd_ = epoll_create1(EPOLL_CLOEXEC);
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.fd = wakeReadFd_;
        if (watchFd_ >= 0 && epoll_ctl(watchFd_, EPOLL_CTL_ADD, wakeReadFd_, &wake) != 0) {
            close(watchFd_);
            watchFd_ = -1;
        }
    }
    enterRawMode();
    pendingModes_.insert(0, inputModesOff);
}

// The start-up query, the first write: the input modes reset, the keypad's mode, and the
// questions. The encoder is made again where REP was found to work, and gives back the tab
// stops found.
void PosixConsole::queryAtStart() {
    const StartupQuery query(capabilities_);
    TerminalAnswers answers = ask(query.request(), query.reportsWanted());
    StartupQuery::Answers found =
        query.answers(answers.reports, std::move(answers.tabStops), windowColumns_);
    if (found.repeatGlyph != capabilities_.repeatGlyph) {
        capabilities_.repeatGlyph = found.repeatGlyph;
        encoder_ = FrameEncoder(capabilities_);  // the window's width set again by followWindow
    }
    if (found.tabStops) encoder_.setTabStopsFound(std::move(*found.tabStops));
    cursorAtStart_ = found.cursor;
}

// The answers come on the terminal's input: standard input when keys come from it (keys typed
// meanwhile are kept), otherwise the drawing terminal itself, whose other bytes are no keys of
// ours.
PosixConsole::TerminalAnswers PosixConsole::ask(std::string_view request,
                                                std::size_t reportsWanted) {
    KeyDecoder elsewhere;
    KeyDecoder& decoder = input_->decoder() != nullptr ? *input_->decoder() : elsewhere;
    decoder.takeCursorReports();
    decoder.takeTabStopReport();  // one that came before the request answers nothing
    sendFrames();                 // the request is a write of its own, not part of a frame
    writeToDisplay(request);
    const int fd = inputIsTerminal() ? STDIN_FILENO : terminals_.displayFd();
    TerminalAnswers answers;
    answers.reports = awaitCursorReports(fd, decoder, reportsWanted);
    answers.tabStops = decoder.takeTabStopReport();
    return answers;
}

PosixConsole::~PosixConsole() { release(); }

// ------------------------------------------------------------------------------------------
// Raw mode, the window and the signals

void PosixConsole::enterRawMode() {
    terminal_signals::setRaw(true);
    terminals_.enterRawMode();
    // The keypad in transmit mode, so that the keys send the entry's key strings.
    pendingModes_ = capabilities_.keypadTransmit;
}

void PosixConsole::leaveRawMode(bool modesGivenBack) {
    if (!terminal_signals::isRaw()) {
        sendFrames();
        return;
    }
    if (!modesGivenBack) giveBackModes();
    terminals_.restoreSettings();
    terminal_signals::setRaw(false);
}

// The last frame and the restore of only what the frames changed, in one write. (A signal's
// restore, sent from its handler, is the whole one.)
void PosixConsole::giveBackModes() {
    // The keypad mode not sent yet is not needed, nor then its undoing: the restore follows.
    const bool keypadSent = pendingModes_.empty();
    pendingModes_.clear();
    if (hasDisplay()) {
        unsent_ += encoder_.giveBack();
        if (keypadSent) unsent_ += capabilities_.keypadLocal;
    }
    sendFrames();
}

void PosixConsole::restoreHandlers() {
    if (!handlersInstalled_) return;
    terminal_signals::uninstall();
    handlersInstalled_ = false;
}

void PosixConsole::measureWindow() {
    winsize size{};
    if (hasDisplay() && ioctl(terminals_.displayFd(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
        windowColumns_ = size.ws_col;
        windowRows_ = size.ws_row;
        const bool fits = windowColumns_ >= screenColumns && windowRows_ >= screenRows;
        window_ = fits ? Window::Fits : Window::NoticeDue;
    } else {
        window_ = Window::Fits;  // a terminal that does not say is taken to be large enough
    }
}

// The encoder and the signal's restore follow the window's width: the tab stops put back reach
// across it.
void PosixConsole::followWindow() {
    encoder_.setWindowColumns(windowColumns_);
    refreshSignalRestore();
}

std::string PosixConsole::signalRestore() const {
    return encoder_.restore() + capabilities_.keypadLocal;
}

void PosixConsole::refreshSignalRestore() {
    if (gone() || !hasDisplay()) return;
    std::string bytes = signalRestore();
    if (bytes == restoreBytes_) return;
    restoreBytes_ = std::move(bytes);
    terminal_signals::setRestore(terminals_.found(), restoreBytes_);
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
    if ((!resized && !continued) || !(owning() || stage_ == Stage::HandedOff)) return;
    // After a stop the shell may have put the terminal back in its own modes.
    if (continued) enterRawMode();
    measureWindow();
    followWindow();
    followNoticeKeys();
    encoder_.invalidate();
    if (repaintNow) repaint();
}

// ------------------------------------------------------------------------------------------
// Frames

void PosixConsole::writeToDisplay(std::string_view bytes) {
    if (!hasDisplay()) return;
    cursorAtStart_.reset();
    if (pendingModes_.empty()) {
        writeAll(terminals_.displayFd(), bytes);
        return;
    }
    std::string out = std::move(pendingModes_);
    pendingModes_.clear();
    out += bytes;
    writeAll(terminals_.displayFd(), out);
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
    if (!hasDisplay()) return;
    if (window_ != Window::Fits) {
        writeFrame(encoder_.notice(noticeLines(windowColumns_, windowRows_), windowRows_));
        window_ = Window::NoticeShown;
        return;
    }
    if (lastGrid_) writeFrame(encoder_.encode(*lastGrid_));
}

void PosixConsole::present(const CellGrid& grid) {
    lastGrid_ = grid;
    if (!hasDisplay() || !(owning() || stage_ == Stage::HandedOff)) return;
    takeSignals(false);
    if (window_ != Window::Fits) {
        if (window_ == Window::NoticeDue) repaint();
        return;
    }
    // Sent when the program next waits or gives the terminal back, so that the restore at
    // the end goes out in the same write as the last frame.
    unsent_ += encoder_.encode(grid);
}

void PosixConsole::invalidate() { encoder_.invalidate(); }

void PosixConsole::bell() {
    if (hasDisplay()) encoder_.bell();
}

std::optional<Position> PosixConsole::cursorPosition() {
    if (!hasDisplay() || !(owning() || stage_ == Stage::HandedOff)) return std::nullopt;
    if (cursorAtStart_) {
        const std::optional<Position> found = *cursorAtStart_;
        cursorAtStart_.reset();
        return found;
    }
    return cursorOnScreen(ask(cursorPositionRequest(), 1).reports);
}

// ------------------------------------------------------------------------------------------
// The ways out

void PosixConsole::suspend() {
    if (!owning()) return;
    leaveRawMode(false);
    stage_ = Stage::Suspended;
    followNoticeKeys();
}

void PosixConsole::resume() {
    if (stage_ != Stage::Suspended) return;
    stage_ = Stage::Owning;
    if (hasDisplay() || terminals_.count() > 0) enterRawMode();
    measureWindow();
    followWindow();
    followNoticeKeys();
    encoder_.invalidate();
}

void PosixConsole::handOff() {
    if (!owning() && stage_ != Stage::Suspended) return;
    // The screen's modes go back as at the end; the terminal's settings stay the program's,
    // so that nothing typed until the next program takes over is echoed or ends the process.
    if (owning() && terminal_signals::isRaw()) {
        giveBackModes();
    } else {
        sendFrames();
    }
    HandOffState state;
    terminals_.handOver(state);
    input_->handOver(state);
    // Held until the next program has its handlers, or until release() when there is none.
    heldSignals_ = terminal_signals::holdEnding();
    state.heldSignals = terminal_signals::signalNumbers(heldSignals_);
    leaveHandOff(state);
    stage_ = Stage::HandedOff;
}

void PosixConsole::release() {
    if (gone()) return;
    const Stage was = std::exchange(stage_, Stage::Released);
    const bool handedOff = was == Stage::HandedOff;
    if (handedOff) dropHandOff();  // the program was not replaced after all
    if (was != Stage::Suspended) leaveRawMode(handedOff);
    restoreHandlers();
    for (int* fd : {&watchFd_, &wakeReadFd_, &wakeWriteFd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    terminal_signals::setRestore(terminal_signals::Restore{}, {});
    terminals_.closeAll();
    // A signal that came after the hand-off finds the terminal given back.
    if (handedOff) terminal_signals::releaseHeld(heldSignals_);
}

// ------------------------------------------------------------------------------------------
// Keys

void PosixConsole::waitForInput() {
    sendFrames();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeReadFd_, POLLIN, 0}};
    const nfds_t count = wakeReadFd_ >= 0 ? 2 : 1;
    const long long start = monotonicMs();
    const int ready = poll(fds, count, input_->waitLimitMs());
    input_->waited(monotonicMs() - start);
    if (ready < 0) {
        if (errno != EINTR && errno != EAGAIN) input_->end();
        return;
    }
    if (count == 2 && fds[1].revents != 0) takeSignals(true);
    if (fds[0].revents & POLLNVAL) {
        input_->end();  // standard input is closed
    } else if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        input_->read();
    }
    followNoticeKeys();
}

void PosixConsole::readWaitingKeys() {
    pollfd keys{STDIN_FILENO, POLLIN, 0};
    if (poll(&keys, 1, 0) <= 0) return;
    if (keys.revents & POLLNVAL) {
        input_->end();
    } else if (keys.revents & (POLLIN | POLLHUP | POLLERR)) {
        input_->read();
    }
    followNoticeKeys();
}

void PosixConsole::takeWake() {
    takeSignals(true);
    if (!noticeTakesKeys()) return;
    readWaitingKeys();
    takeNoticeKeys();
}

bool PosixConsole::lendsPseudoTerminal() const {
    return terminals_.drawsOnStandardOutput() && inputIsTerminal() && terminals_.count() > 0 &&
           (owning() || stage_ == Stage::HandedOff);
}

int PosixConsole::keyInput() const { return noticeTakesKeys() ? -1 : STDIN_FILENO; }

bool PosixConsole::noticeShows() const {
    return window_ != Window::Fits && hasDisplay() && (owning() || stage_ == Stage::HandedOff);
}

// Only keys typed on a terminal, with a wake for the resize that ends the notice.
bool PosixConsole::noticeTakesKeys() const {
    return noticeShows() && inputIsTerminal() && wakeReadFd_ >= 0 && !input_->ended();
}

void PosixConsole::followNoticeKeys() {
    const bool wanted = noticeTakesKeys();
    if (watchFd_ < 0 || wanted == watchingKeys_) return;
    epoll_event keys{};
    keys.events = EPOLLIN;
    keys.data.fd = STDIN_FILENO;
    if (epoll_ctl(watchFd_, wanted ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, STDIN_FILENO, &keys) == 0)
        watchingKeys_ = wanted;
}

std::optional<Key> PosixConsole::takeNoticeKeys() {
    const termios& settings = terminals_.settingsAtStart();
    while (std::optional<Key> key = input_->take()) {
        if (key->kind == KeyKind::Break) {
            if (readingLine_) return key;
            raise(SIGINT);  // dropped where the process was started with SIGINT ignored
            continue;
        }
        if (key->kind != KeyKind::Byte || key->byte == _POSIX_VDISABLE) continue;
        for (const SignalKey& s : noticeSignalKeys)
            if (settings.c_cc[s.controlCharacter] == key->byte) raise(s.signalNumber);
    }
    return std::nullopt;
}

Key PosixConsole::nextKey() {
    for (;;) {
        if (noticeTakesKeys()) {
            if (std::optional<Key> key = takeNoticeKeys()) return *key;
        } else if (std::optional<Key> key = input_->take()) {
            return *key;
        }
        if (input_->ended()) return Key{KeyKind::EndOfInput, 0};
        waitForInput();
    }
}

bool PosixConsole::keyPending() { return !noticeTakesKeys() && input_->hasKey(); }

void PosixConsole::discardPending() { input_->discard(); }

}  // namespace kestrova
