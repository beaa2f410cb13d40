// PosixConsole: the real terminal and keyboard of a POSIX process: raw mode and its restoration
// on every way out, frames in one write each, keys from standard input. One per process.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/keyboard.hpp"
#include "platform/posix_child_terminal.hpp"
#include "platform/posix_signals.hpp"
#include "platform/terminal.hpp"
#include "terminal/cell_grid.hpp"
#include "terminal/frame_encoder.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/terminal_capabilities.hpp"

namespace kestrova {

class PosixConsole : public Terminal, public Keyboard, public ChildTerminalOwner {
public:
    // Finds the terminal to draw on (standard output when it is one, else /dev/tty, else
    // none), puts it in raw mode and installs the handlers that give it back on a signal.
    // Started by a hand-off, it takes over from the program before: the settings to give back
    // are those that one found, and the keys it read and did not use come first.
    PosixConsole();
    // Gives the terminal back (release()).
    ~PosixConsole() override;
    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;

    // Terminal. present() sends one frame in one write; with no terminal it does nothing, and
    // in a window smaller than 80x25 it shows a notice instead until the window is larger.
    void present(const CellGrid& grid) override;
    void invalidate() override;
    void bell() override;
    // Asks the terminal (ESC [ 6 n) and waits up to cursorReportTimeoutMs for the answer;
    // keys typed meanwhile are kept. Row and column are at most 25 and 80. The first call is
    // the start-up query: the modes reset, the REP probe and the tab stop request go with it,
    // in one write.
    std::optional<Position> cursorPosition() override;
    void suspend() override;
    void resume() override;
    void release() override;
    // Leaves the terminal raw and what it read and nobody took for the program started next,
    // which finds them in its environment (see posix_hand_off.hpp).
    void handOff() override;

    // Keyboard. From a terminal, keys decoded from its sequences (a lone Esc after
    // KeyDecoder::escapeTimeoutMs); from a file or pipe, one Byte key per byte. A resize is
    // handled while waiting.
    Key nextKey() override;
    void discardPending() override;
    bool keyPending() override;

    // ChildTerminalOwner: a child of the key wait runs on a pseudo-terminal when both the
    // keys and the screen are the terminal's. Keys go to it as typed, except while the window
    // is too small.
    bool lendsPseudoTerminal() const override;
    const termios& settingsAtStart() const override { return terminals_.settings[0]; }
    bool writesUtf8() const override { return encoder_.capabilities().utf8; }
    int keyInput() const override;
    int wakeInput() const override { return wakeReadFd_; }
    void takeWake() override { takeSignals(true); }

    // Writes the frames presented since the last write (present() keeps them until the
    // program waits or gives the terminal back, so that the restore at the end goes out in
    // the same write as the last frame).
    void sendFrames() override;

    // Whether there is a terminal to draw on, and whether keys come from one.
    bool hasDisplay() const { return displayFd_ >= 0; }
    bool inputIsTerminal() const { return inputIsTerminal_; }
    // There is a terminal to draw on, but its entry cannot place the cursor (TERM=dumb) or
    // could not be read: nothing has been sent to it and it was left as it was.
    bool cannotDraw() const { return cannotDraw_; }
    const TerminalCapabilities& capabilities() const { return capabilities_; }

    static constexpr int cursorReportTimeoutMs = 200;

private:
    void enterRawMode();
    void leaveRawMode();
    void giveBackModes();
    void installHandlers();
    void restoreHandlers();
    // Takes what the signal handlers wrote to the wake pipe; repaints when asked to.
    void takeSignals(bool repaint);
    void measureWindow();
    void refreshSignalRestore();
    void repaint();
    void writeFrame(const std::string& bytes);
    // Writes to the terminal with the mode strings that wait for the next write in front.
    void writeToDisplay(std::string_view bytes);
    std::optional<Key> takeBufferedKey();
    void waitForInput();
    bool keysHeld() const;
    void readInput(int fd, KeyDecoder& decoder);

    TerminalCapabilities capabilities_;  // from terminfo and the environment
    bool cannotDraw_ = false;
    bool startupQueried_ = false;
    // Sent with the next write: the reset of the input modes at start, smkx once raw mode is
    // taken.
    std::string pendingModes_;
    int displayFd_ = -1;
    bool ownsDisplayFd_ = false;
    bool inputIsTerminal_ = false;
    terminal_signals::Restore terminals_;  // the terminals and the settings found at start
    std::string restoreBytes_;             // undo the modes the frames set
    int wakeReadFd_ = -1;                  // the self-pipe the signal handlers write to
    int wakeWriteFd_ = -1;
    bool handlersInstalled_ = false;
    bool suspended_ = false;
    bool released_ = false;
    bool handedOff_ = false;
    bool windowTooSmall_ = false;
    bool noticeShown_ = false;
    int windowColumns_ = 0;
    int windowRows_ = 0;

    FrameEncoder encoder_;  // for the terminal's capabilities, from the locale and environment
    KeyDecoder decoder_;
    std::string unsent_;  // frames presented and not yet written
    CellGrid lastGrid_{};
    bool hasGrid_ = false;

    // Standard input when it is not a terminal: read in chunks, handed out a byte at a time.
    std::array<unsigned char, 4096> inputBuffer_{};
    std::size_t inputLength_ = 0;
    std::size_t inputPosition_ = 0;
    bool inputEnded_ = false;
};

}  // namespace kestrova
