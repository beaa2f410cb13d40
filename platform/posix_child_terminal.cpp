// The child's pseudo-terminal: openpty by hand, fork and exec with an error pipe, one poll loop
// over the child's output, the typed keys and the wake pipe; libvterm keeps the child's screen.
#include "platform/posix_child_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/posix_signals.hpp"
#include "terminal/child_output_filter.hpp"
#include "terminal/cp437.hpp"

namespace kestrova {

namespace {

// A child starts with these at their defaults, whatever this process does with them.
constexpr int childDefaultSignals[] = {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP};
constexpr std::size_t readChunk = 65536;
constexpr std::size_t emulatorWrite = 4096;

// PC colour numbers 0-7 and the ANSI ones: blue and red, cyan and brown change places.
constexpr int pcAnsiSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Where a write to the emulator of at most about `most` bytes of the filter's output may end: as
// the filter's writes do, never between an ESC and the byte after it, nor inside a UTF-8
// character (a continuation byte after more than five is a lone one).
std::size_t safeCut(std::string_view bytes, std::size_t most) {
    if (bytes.size() <= most) return bytes.size();
    std::size_t length = most;
    if (bytes[length - 1] == '\x1b') ++length;  // the filter never ends on an ESC
    for (int i = 0; i < 5 && length < bytes.size(); ++i) {
        const auto next = static_cast<unsigned char>(bytes[length]);
        if (next < 0x80 || next > 0xbf) break;
        ++length;
    }
    return length;
}

class Emulator {
public:
    Emulator(const CellGrid& start, bool utf8) : utf8_(utf8) {
        vt_ = vterm_new(screenRows, screenColumns);
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, &Emulator::onOutput, this);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        state_ = vterm_obtain_state(vt_);
        for (int i = 0; i < 16; ++i) {
            VTermColor colour;
            vterm_color_indexed(&colour, static_cast<std::uint8_t>(i));
            vterm_screen_convert_color_to_rgb(screen_, &colour);
            palette_[i] = colour;
        }
        const std::string picture = render(start);
        vterm_input_write(vt_, picture.data(), picture.size());
        answers_.clear();
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // What the child wrote, through the filter that keeps from the emulator what would crash
    // it, in writes of at most emulatorWrite bytes (the emulator puts a write's text on its
    // stack). Outside a UTF-8 locale each byte over 127 is a character of its own (Latin-1).
    void feed(std::string_view bytes) {
        std::string wide;
        if (!utf8_) {
            for (const char c : bytes) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x80) {
                    wide += c;
                } else {
                    wide += static_cast<char>(0xC0 | (byte >> 6));
                    wide += static_cast<char>(0x80 | (byte & 0x3F));
                }
            }
            bytes = wide;
        }
        filtered_.clear();
        filter_.pass(bytes, filtered_);
        std::string_view rest = filtered_;
        while (!rest.empty()) {
            const std::size_t length = safeCut(rest, emulatorWrite);
            vterm_input_write(vt_, rest.data(), length);
            rest.remove_prefix(length);
        }
    }
    // What the emulator answers the child (cursor reports, device attributes).
    std::string takeAnswers() { return std::exchange(answers_, {}); }

    CellGrid picture() const {
        CellGrid grid{};
        for (int row = 0; row < screenRows; ++row) {
            for (int column = 0; column < screenColumns; ++column) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
                grid.at(row + 1, column + 1) = Cell{character(cell), attribute(cell)};
            }
        }
        VTermPos cursor{};
        vterm_state_get_cursorpos(state_, &cursor);
        grid.cursor = Position{cursor.row + 1, std::min(cursor.col + 1, screenColumns)};
        return grid;
    }

private:
    static void onOutput(const char* bytes, std::size_t length, void* user) {
        static_cast<Emulator*>(user)->answers_.append(bytes, length);
    }

    // The program's picture in the sequences the emulator reads: each cell's colours and glyph,
    // the cursor last, and then the colours reset and autowrap on for the child.
    static std::string render(const CellGrid& grid) {
        std::string out = "\x1b[?7l\x1b[H";
        int lastAttribute = -1;
        for (int row = 1; row <= screenRows; ++row) {
            out += "\x1b[" + std::to_string(row) + "H";
            for (int column = 1; column <= screenColumns; ++column) {
                const Cell& cell = grid.at(row, column);
                if (cell.attribute != lastAttribute) {
                    lastAttribute = cell.attribute;
                    const int foreground = cell.attribute & 0x0F;
                    const int background = (cell.attribute >> 4) & 0x07;
                    out += "\x1b[0;" +
                           std::to_string(foreground < 8 ? 30 + pcAnsiSwap[foreground]
                                                         : 90 + pcAnsiSwap[foreground - 8]) +
                           ";" + std::to_string(40 + pcAnsiSwap[background]);
                    if (cell.attribute & 0x80) out += ";5";
                    out += "m";
                }
                out += cp437Glyph(cell.character);
            }
        }
        const Position cursor = grid.cursor;
        out += "\x1b[0m\x1b[?7h\x1b[" + std::to_string(cursor.row) + ";" +
               std::to_string(std::min(cursor.column, screenColumns)) + "H";
        return out;
    }

    static std::uint8_t character(const VTermScreenCell& cell) {
        const std::uint32_t c = cell.chars[0];
        if (c == 0 || c > 0x10FFFF) return ' ';
        if (cell.width > 1) return '?';
        return cp437FromGlyph(static_cast<char32_t>(c)).value_or('?');
    }

    // The PC colour 0-15 nearest to an emulator colour.
    int pcColour(VTermColor colour) const {
        int ansi = 0;
        if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
            ansi = colour.indexed.idx;
        } else {
            vterm_screen_convert_color_to_rgb(screen_, &colour);
            long best = LONG_MAX;
            for (int i = 0; i < 16; ++i) {
                const long dr = long(colour.rgb.red) - palette_[i].rgb.red;
                const long dg = long(colour.rgb.green) - palette_[i].rgb.green;
                const long db = long(colour.rgb.blue) - palette_[i].rgb.blue;
                const long distance = dr * dr + dg * dg + db * db;
                if (distance < best) {
                    best = distance;
                    ansi = i;
                }
            }
        }
        return ansi < 8 ? pcAnsiSwap[ansi] : 8 + pcAnsiSwap[ansi - 8];
    }

    std::uint8_t attribute(const VTermScreenCell& cell) const {
        int foreground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 : pcColour(cell.fg);
        int background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : pcColour(cell.bg);
        if (cell.attrs.bold && foreground < 8) foreground += 8;
        if (cell.attrs.reverse) std::swap(foreground, background);
        return static_cast<std::uint8_t>((cell.attrs.blink ? 0x80 : 0) | ((background & 7) << 4) |
                                         (foreground & 0x0F));
    }

    bool utf8_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    std::array<VTermColor, 16> palette_{};
    std::string answers_;
    ChildOutputFilter filter_;
    std::string filtered_;
};

void writeSome(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // the child reads nothing now: what does not fit is lost
        }
    }
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void startChild(int slave, int errorPipe, const char* program, char* const argv[],
                             char* const environment[]) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    if (isatty(STDERR_FILENO)) dup2(slave, STDERR_FILENO);
    if (slave > STDERR_FILENO) close(slave);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int s : childDefaultSignals) sigaction(s, &fallback, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, environment);
    const int error = errno;
    const ssize_t written = write(errorPipe, &error, sizeof error);
    static_cast<void>(written);
    _exit(127);
}

}  // namespace

CellGrid emulateChildOutput(const CellGrid& start, const std::vector<std::string>& writes,
                            bool utf8, std::string* answers) {
    Emulator emulator(start, utf8);
    for (const std::string& bytes : writes) emulator.feed(bytes);
    if (answers != nullptr) *answers = emulator.takeAnswers();
    return emulator.picture();
}

namespace {
struct SpawnFailure {
    int hostError;
    ChildOutcome outcome;
};
constexpr SpawnFailure spawnFailures[] = {
    {ENOMEM, ChildOutcome::NoMemory},
    {EAGAIN, ChildOutcome::NoMemory},  // no process slot or memory for one
};
}  // namespace

ChildOutcome childOutcomeOf(int hostError) {
    for (const SpawnFailure& f : spawnFailures)
        if (f.hostError == hostError) return f.outcome;
    return ChildOutcome::NotStarted;
}

namespace {

// A file descriptor closed when it goes out of scope, unless released.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// How the wait for a child ended.
enum class Ending {
    Ended,      // it exited or was killed, and is reaped
    Stopped,    // it stopped itself: treated as ended
    KeysEnded,  // the keyboard hung up or its input ended
};

// The child's state now, without waiting: an ended child is reaped, a stop noticed.
std::optional<Ending> childEnding(pid_t child) {
    int status = 0;
    pid_t done;
    while ((done = waitpid(child, &status, WNOHANG | WUNTRACED)) < 0 && errno == EINTR) {}
    if (done == child) return WIFSTOPPED(status) ? Ending::Stopped : Ending::Ended;
    if (done < 0) return Ending::Ended;  // ECHILD: reaped already
    return std::nullopt;
}

// Whether the keys have ended for good: a terminal that hung up (its reads give nothing but
// the end from now on), or an input at its end with nothing left in it. Reads nothing.
bool keysEnded(int fd) {
    if (fd < 0) return false;
    pollfd keys{fd, POLLIN, 0};
    if (poll(&keys, 1, 0) != 1) return false;
    return (keys.revents & (POLLERR | POLLNVAL)) ||
           ((keys.revents & POLLHUP) && !(keys.revents & POLLIN));
}

// What a child left unread when it ended is read, up to this many reads (processes it left
// behind may go on writing).
constexpr int lastReads = 16;

// Passes the keys to the child and what it writes to the screen until it ends or stops, or
// the keys end. Sleeps in poll until something happens: output, a key, a note from the signal
// handlers (a resize, a continue, the child's change of state).
Ending waitForChild(ChildTerminalOwner& owner, pid_t child, int master, int childNotes,
                    Emulator& emulator, ChildScreen& screen) {
    std::string chunk(readChunk, '\0');
    bool outputOpen = true;  // until every holder of the child's terminal has closed it
    // Feeds what the child wrote; false once its terminal is closed on every side.
    const auto readOutput = [&]() {
        const ssize_t n = read(master, chunk.data(), chunk.size());
        if (n > 0) {
            emulator.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            return true;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) outputOpen = false;
        return false;
    };
    const auto show = [&]() {
        screen.show(emulator.picture());
        owner.sendFrames();
    };
    for (;;) {
        if (const std::optional<Ending> ending = childEnding(child)) {
            if (*ending == Ending::Ended) {
                bool drew = false;
                for (int i = 0; i < lastReads && outputOpen && readOutput(); ++i) drew = true;
                if (drew) show();
            }
            return *ending;
        }
        const int keys = owner.keyInput();
        pollfd fds[4] = {{outputOpen ? master : -1, POLLIN, 0},
                         {keys, POLLIN, 0},
                         {owner.wakeInput(), POLLIN, 0},
                         {childNotes, POLLIN, 0}};
        if (poll(fds, 4, -1) < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Ending::KeysEnded;  // nothing can be waited for
        }
        bool drew = false;
        if (fds[0].revents != 0) drew = readOutput();
        if (const std::string answers = emulator.takeAnswers(); !answers.empty()) {
            writeSome(master, answers);
        }
        bool ended = false;
        if (keys >= 0 && fds[1].revents != 0) {
            const ssize_t n = read(keys, chunk.data(), chunk.size());
            if (n > 0) {
                writeSome(master, std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                ended = true;  // the terminal hung up (read gives 0 from now on), or EOF
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) owner.takeWake();
        if (fds[3].revents != 0) {
            char notes[64];
            while (read(childNotes, notes, sizeof notes) > 0) {}
        }
        if (drew) show();
        if (ended) return Ending::KeysEnded;
    }
}

}  // namespace

ChildOutcome runOnPseudoTerminal(ChildTerminalOwner& owner, const std::string& program,
                                 char* const argv[], char* const environment[],
                                 ChildScreen& screen) {
    // What the program has drawn is on the terminal before the child starts, whatever the
    // child writes or does not write.
    owner.sendFrames();
    terminal_signals::reapEnded();  // children hung up before that have ended since
    // Without keys the wait ends at once, as the program's own wait does.
    if (keysEnded(owner.keyInput())) return ChildOutcome::InputEnded;

    Descriptor master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.get() < 0) return childOutcomeOf(errno);
    char slaveName[128];
    if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0 ||
        ptsname_r(master.get(), slaveName, sizeof slaveName) != 0) {
        return childOutcomeOf(errno);
    }
    Descriptor slave(open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave.get() < 0) return childOutcomeOf(errno);
    tcsetattr(slave.get(), TCSANOW, &owner.settingsAtStart());
    winsize size{};
    size.ws_row = screenRows;
    size.ws_col = screenColumns;
    ioctl(slave.get(), TIOCSWINSZ, &size);

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return childOutcomeOf(errno);
    Descriptor errorRead(pipeEnds[0]), errorWrite(pipeEnds[1]);
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return childOutcomeOf(errno);
    Descriptor notesRead(pipeEnds[0]), notesWrite(pipeEnds[1]);
    Emulator emulator(screen.picture(), owner.writesUtf8());

    // Watched from before it exists, so that no change of its state goes unnoticed.
    terminal_signals::watchChildren(notesWrite.get());
    const pid_t child = fork();
    if (child == 0) startChild(slave.get(), errorWrite.get(), program.c_str(), argv, environment);
    const int forkError = errno;
    slave.reset();
    errorWrite.reset();
    if (child < 0) {
        terminal_signals::watchChildren(-1);
        return childOutcomeOf(forkError);
    }
    terminal_signals::setChild(child, master.get());

    int execError = 0;
    ssize_t got;
    while ((got = read(errorRead.get(), &execError, sizeof execError)) < 0 && errno == EINTR) {}
    if (got == static_cast<ssize_t>(sizeof execError)) {
        terminal_signals::setChild(0, -1);
        terminal_signals::watchChildren(-1);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        return childOutcomeOf(execError);
    }

    fcntl(master.get(), F_SETFL, fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    const Ending ending =
        waitForChild(owner, child, master.get(), notesRead.get(), emulator, screen);
    terminal_signals::watchChildren(-1);

    // Ended, stopped or cut off from its keys, the child is hung up with its terminal, and so
    // is what it left behind in its process group, which gets SIGKILL after a grace. No ending
    // signal comes in between: the handlers would hang it up once more.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    terminal_signals::setChild(0, -1);
    terminal_signals::hangUpAndReap(child, master.release());
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return ending == Ending::KeysEnded ? ChildOutcome::InputEnded : ChildOutcome::Ran;
}

}  // namespace kestrova
