// PosixConsole: the real terminal and keyboard of a POSIX process: raw mode and its restoration
// on every way out, frames in one write each, keys from standard input. One per process.
//
// It puts together the parts that each do one job: ConsoleTerminals (which descriptors are
// terminals, their settings, raw mode), KeyInput (the keys of standard input, a terminal's or a
// stream's), the start-up query (posix_terminal_query) and the FrameEncoder, made once the query
// has said what the terminal can do. What is left here is the order of things: the start, the
// frames kept until the program waits, the wait for a key or a signal, and the ways out.
#pragma once

#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.hpp"
#include "platform/posix_child_terminal.hpp"
#include "platform/posix_console_terminals.hpp"
#include "platform/posix_key_input.hpp"
#include "platform/terminal.hpp"
#include "terminal/cell_grid.hpp"
#include "terminal/frame_encoder.hpp"
#include "terminal/terminal_capabilities.hpp"

namespace kestrova {

class PosixConsole : public Terminal, public Keyboard, public ChildTerminalOwner {
public:
    // Finds the terminal to draw on (standard output when it is one, else /dev/tty, else
    // none), puts it in raw mode, installs the handlers that give it back on a signal and asks
    // the start-up query. Started by a hand-off, it takes over from the program before: the
    // settings to give back are those that one found, and the keys it read and did not use
    // come first.
    PosixConsole();
    // Gives the terminal back (release()).
    ~PosixConsole() override;
    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;

    // Terminal. present() sends one frame in one write; with no terminal it does nothing, and
    // in a window smaller than 80x25 it shows a notice instead until the window is larger.
    void present(const CellGrid& grid) override;
    bool showsScreen() const override { return !noticeShows(); }
    void invalidate() override;
    void bell() override;
    // The first call answers with what the start-up query found, where nothing was written
    // since. Later ones ask the terminal (ESC [ 6 n) and wait up to cursorReportTimeoutMs for
    // the answer; keys typed meanwhile are kept. Row and column are at most 25 and 80.
    std::optional<Position> cursorPosition() override;
    void suspend() override;
    void resume() override;
    void release() override;
    // Leaves the terminal raw and what it read and nobody took for the program started next,
    // which finds them in its environment (see posix_hand_off.hpp).
    void handOff() override;

    // Keyboard: the keys of KeyInput. A resize is handled while waiting.
    Key nextKey() override;
    void discardPending() override;
    bool keyPending() override;
    void readingLine(bool reading) override { readingLine_ = reading; }

    // ChildTerminalOwner: a child of the key wait runs on a pseudo-terminal when both the
    // keys and the screen are the terminal's. Keys go to it as typed, except while the window
    // is too small: then wakeInput() also wakes for them, and takeWake() takes them as the
    // notice does (see takeNoticeKeys).
    bool lendsPseudoTerminal() const override;
    const termios& settingsAtStart() const override { return terminals_.settingsAtStart(); }
    bool writesUtf8() const override { return capabilities_.utf8; }
    int keyInput() const override;
    int wakeInput() const override { return watchFd_ >= 0 ? watchFd_ : wakeReadFd_; }
    void takeWake() override;

    // Writes the frames presented since the last write (present() keeps them until the
    // program waits or gives the terminal back, so that the restore at the end goes out in
    // the same write as the last frame).
    void sendFrames() override;

    // Whether there is a terminal to draw on, and whether keys come from one.
    bool hasDisplay() const { return terminals_.displayFd() >= 0; }
    bool inputIsTerminal() const { return terminals_.inputIsTerminal(); }
    // There is a terminal to draw on, but its entry cannot place the cursor (TERM=dumb) or
    // could not be read: nothing has been sent to it and it was left as it was.
    bool cannotDraw() const { return stage_ == Stage::LeftAsFound; }
    const TerminalCapabilities& capabilities() const { return capabilities_; }

private:
    // The steps of the start, in their order.
    void leaveAsFound(bool handedOn);
    void takeTerminals();
    void queryAtStart();
    // Sends a request of its own and reads the terminal's answers to it.
    struct TerminalAnswers {
        std::vector<Position> reports;             // cursor position reports, oldest first
        std::optional<std::vector<int>> tabStops;  // a tab stop report
    };
    TerminalAnswers ask(std::string_view request, std::size_t reportsWanted);

    void enterRawMode();
    // modesGivenBack: a hand-off sent the give-back of the screen's modes already.
    void leaveRawMode(bool modesGivenBack);
    void giveBackModes();
    void restoreHandlers();
    // Takes what the signal handlers wrote to the wake pipe; repaints when asked to.
    void takeSignals(bool repaint);
    void measureWindow();
    void followWindow();
    std::string signalRestore() const;
    void refreshSignalRestore();
    void repaint();
    void writeFrame(const std::string& bytes);
    // Writes to the terminal with the mode strings that wait for the next write in front.
    void writeToDisplay(std::string_view bytes);
    void waitForInput();
    // While the notice shows instead of the screen, typed keys answer nothing the user can see:
    // the console takes them itself.
    bool noticeShows() const;
    bool noticeTakesKeys() const;
    // The keys typed while the notice shows: Ctrl+C is the Break where a line is read, and
    // elsewhere the end, as SIGINT gives it (the page waits and the child's wait, whose keys
    // the notice keeps from it); the terminal's quit and suspend keys raise their signals;
    // every other key is dropped.
    std::optional<Key> takeNoticeKeys();
    // Reads what standard input holds now, without waiting.
    void readWaitingKeys();
    // Standard input is in the wake's watch while the console takes the keys itself.
    void followNoticeKeys();

    TerminalCapabilities capabilities_;  // from terminfo, the environment and the query
    ConsoleTerminals terminals_;
    std::unique_ptr<KeyInput> input_;
    // Sent with the next write: the reset of the input modes at start, smkx once raw mode is
    // taken.
    std::string pendingModes_;
    std::string restoreBytes_;  // what the signal handlers send
    int wakeReadFd_ = -1;       // the self-pipe the signal handlers write to
    int wakeWriteFd_ = -1;
    int watchFd_ = -1;  // an epoll set of the wake pipe, and standard input while the notice shows
    bool watchingKeys_ = false;
    bool readingLine_ = false;
    sigset_t heldSignals_{};  // blocked by handOff() for the crossing
    bool handlersInstalled_ = false;

    // The console's life, one stage at a time.
    enum class Stage {
        Owning,       // the terminal is the program's (raw mode where there is one)
        Suspended,    // given back, for a child that uses it directly, until resume()
        HandedOff,    // left raw for the program started next
        Released,     // given back for good
        LeftAsFound,  // its entry cannot draw: nothing was sent, nothing is given back
    };
    Stage stage_ = Stage::Owning;
    bool gone() const { return stage_ == Stage::Released || stage_ == Stage::LeftAsFound; }
    bool owning() const { return stage_ == Stage::Owning; }

    // The window, and the notice that shows instead of the screen while it is too small.
    enum class Window { Fits, NoticeDue, NoticeShown };
    Window window_ = Window::Fits;
    int windowColumns_ = 0;
    int windowRows_ = 0;
    // What the start-up query found of the cursor (itself none where it did not answer), kept
    // for the first cursorPosition() until anything else is written.
    std::optional<std::optional<Position>> cursorAtStart_;

    // Made for the capabilities read, and again for those the start-up query confirmed where
    // they differ; without a display it never draws.
    FrameEncoder encoder_{capabilities_};
    std::string unsent_;  // frames presented and not yet written
    std::optional<CellGrid> lastGrid_;
};

}  // namespace kestrova
