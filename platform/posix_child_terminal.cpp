// The child's pseudo-terminal: openpty by hand, fork and exec with an error pipe, one poll loop
// over the child's output, the typed keys and the wake pipe; libvterm keeps the child's screen.
#include "platform/posix_child_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
#include "platform/posix_write.hpp"
#include "terminal/child_output_filter.hpp"
#include "terminal/cp437.hpp"
#include "terminal/pc_colour.hpp"
#include "terminal/utf8.hpp"

namespace kestrova {

namespace {

// The bytes of one read of the child's output or of the keys.
constexpr std::size_t readChunk = 65536;
// The most the emulator is given in one write: it puts a write's text on its stack.
constexpr std::size_t emulatorWrite = 4096;
// The host's error number where there was none.
constexpr int noError = 0;

// Outside a UTF-8 locale each byte over 127 is a character of its own (Latin-1): the same
// characters in UTF-8, which the emulator reads.
std::string latin1AsUtf8(std::string_view bytes) {
    std::string wide;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            wide += c;
        } else {
            wide += static_cast<char>(0xC0 | (byte >> 6));
            wide += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return wide;
}

// The SGR parameters of the ANSI colours: foreground 30-37, its bright forms 90-97, background
// 40-47; and blink.
constexpr int sgrForeground = 30;
constexpr int sgrBrightForeground = 90;
constexpr int sgrBackground = 40;
constexpr int sgrBlink = 5;
constexpr int ansiDarkColours = 8;

// The SGR that gives a cell the look of a PC attribute, from the default look on.
std::string sgrOf(std::uint8_t attribute) {
    const CellLook look = unpackAttribute(attribute);
    const int foreground = ansiOfPc(look.foreground);
    const int foregroundParameter = foreground < ansiDarkColours
                                        ? sgrForeground + foreground
                                        : sgrBrightForeground + foreground - ansiDarkColours;
    std::string sgr = "\x1b[0;";
    sgr.append(std::to_string(foregroundParameter)).append(";");
    sgr.append(std::to_string(sgrBackground + ansiOfPc(look.background)));
    if (look.blink) sgr.append(";").append(std::to_string(sgrBlink));
    return sgr + "m";
}

// The program's picture in the sequences the emulator reads: each cell's colours and glyph,
// the cursor last, and then the colours reset and autowrap on for the child.
std::string pictureSequences(const CellGrid& grid) {
    std::string out = "\x1b[?7l\x1b[H";  // autowrap off while it is drawn, the cursor home
    int lastAttribute = -1;
    for (int row = 1; row <= screenRows; ++row) {
        out.append("\x1b[").append(std::to_string(row)).append("H");
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell& cell = grid.at(row, column);
            if (cell.attribute != lastAttribute) out += sgrOf(cell.attribute);
            lastAttribute = cell.attribute;
            out += cp437Glyph(cell.character);
        }
    }
    const Position cursor = grid.cursor;
    out += "\x1b[0m\x1b[?7h\x1b[" + std::to_string(cursor.row) + ";" +
           std::to_string(std::min(cursor.column, screenColumns)) + "H";
    return out;
}

// What a cell of the emulator that holds no code page glyph shows.
constexpr std::uint8_t unknownGlyph = '?';

// The code page glyph of an emulator cell.
std::uint8_t characterOf(const VTermScreenCell& cell) {
    const std::uint32_t c = cell.chars[0];
    if (c == 0 || c > 0x10FFFF) return ' ';
    if (cell.width > 1) return unknownGlyph;
    return cp437FromGlyph(static_cast<char32_t>(c)).value_or(unknownGlyph);
}

// A PC colour's bright form is this much above it.
constexpr int brightStep = 8;
// The ANSI colours the emulator's palette holds, and the PC has: 8 dark, 8 bright.
constexpr int paletteColours = 16;

// The emulator's widths, asked of an emulator of its own: the columns its cursor moves for a
// character written after a letter, in which a combining mark goes on the letter. Each answer
// is kept: the widths of a build of the library never change.
class ProbedWidths : public EmulatorWidths {
public:
    ProbedWidths() : probe_(vterm_new(1, probeColumns)), known_(cacheBytes, 0) {
        vterm_set_utf8(probe_, 1);
        vterm_state_reset(vterm_obtain_state(probe_), 1);
    }
    ~ProbedWidths() override { vterm_free(probe_); }
    ProbedWidths(const ProbedWidths&) = delete;
    ProbedWidths& operator=(const ProbedWidths&) = delete;

    bool takesNoColumn(char32_t c) override {
        if (c > utf8::highestCodePoint) return false;
        std::uint8_t& entry = known_[c / perByte];
        const int shift = static_cast<int>(c % perByte) * 2;
        const int known = (entry >> shift) & 3;
        if (known != unknown) return known == noColumn;
        const bool none = measure(c);
        entry = static_cast<std::uint8_t>(entry | ((none ? noColumn : columns) << shift));
        return none;
    }

private:
    static constexpr int probeColumns = 4;
    // Two bits a character: not asked yet, no column, one or more.
    static constexpr int unknown = 0, noColumn = 1, columns = 2;
    static constexpr std::size_t perByte = 4;
    static constexpr std::size_t cacheBytes = (utf8::highestCodePoint + 1) / perByte;

    bool measure(char32_t c) {
        std::string bytes = "\x1b[Ha";
        utf8::append(bytes, c);
        vterm_input_write(probe_, bytes.data(), bytes.size());
        VTermPos cursor{};
        vterm_state_get_cursorpos(vterm_obtain_state(probe_), &cursor);
        return cursor.col == 1;
    }

    VTerm* probe_;
    std::vector<std::uint8_t> known_;
};

// The one probe of the process.
EmulatorWidths& emulatorWidths() {
    static ProbedWidths widths;
    return widths;
}

// An 80x25 libvterm screen that starts from the program's picture, reads what the child writes
// through the filter, and shows its cells as the program's.
class Emulator {
public:
    Emulator(const CellGrid& start, bool utf8) : utf8_(utf8), filter_(emulatorWidths()) {
        vt_ = vterm_new(screenRows, screenColumns);
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, &Emulator::onOutput, this);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        state_ = vterm_obtain_state(vt_);
        for (int i = 0; i < paletteColours; ++i) {
            VTermColor colour;
            vterm_color_indexed(&colour, static_cast<std::uint8_t>(i));
            vterm_screen_convert_color_to_rgb(screen_, &colour);
            palette_[i] = colour;
        }
        const std::string picture = pictureSequences(start);
        vterm_input_write(vt_, picture.data(), picture.size());
        answers_.clear();
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // What the child wrote, through the filter that keeps from the emulator what would crash
    // it, in writes of at most emulatorWrite bytes.
    void feed(std::string_view bytes) {
        filtered_.clear();
        if (utf8_) filter_.pass(bytes, filtered_);
        else filter_.pass(latin1AsUtf8(bytes), filtered_);
        std::string_view rest = filtered_;
        while (!rest.empty()) {
            const std::size_t length = ChildOutputFilter::safeCut(rest, emulatorWrite);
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
                grid.at(row + 1, column + 1) = Cell{characterOf(cell), attribute(cell)};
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

    // The ANSI colour 0-15 of the palette nearest to an emulator colour.
    int nearestAnsi(VTermColor colour) const {
        vterm_screen_convert_color_to_rgb(screen_, &colour);
        int ansi = 0;
        long best = LONG_MAX;
        for (int i = 0; i < paletteColours; ++i) {
            const long dr = long(colour.rgb.red) - palette_[i].rgb.red;
            const long dg = long(colour.rgb.green) - palette_[i].rgb.green;
            const long db = long(colour.rgb.blue) - palette_[i].rgb.blue;
            const long distance = dr * dr + dg * dg + db * db;
            if (distance < best) {
                best = distance;
                ansi = i;
            }
        }
        return ansi;
    }

    // The PC colour 0-15 nearest to an emulator colour.
    int pcColour(const VTermColor& colour) const {
        const bool ansi = VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < paletteColours;
        return pcOfAnsi(ansi ? colour.indexed.idx : nearestAnsi(colour));
    }

    std::uint8_t attribute(const VTermScreenCell& cell) const {
        int foreground =
            VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? colourNumber(PcColour::White) : pcColour(cell.fg);
        int background =
            VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? colourNumber(PcColour::Black) : pcColour(cell.bg);
        if (cell.attrs.bold && foreground < brightStep) foreground += brightStep;
        if (cell.attrs.reverse) std::swap(foreground, background);
        return packAttribute(foreground, background, cell.attrs.blink);
    }

    bool utf8_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    std::array<VTermColor, paletteColours> palette_{};  // the ANSI colours 0-15
    std::string answers_;
    ChildOutputFilter filter_;
    std::string filtered_;
};

// To the child's terminal: when the child reads nothing now, what does not fit is lost.
void writeSome(int fd, std::string_view bytes) { writeFully(fd, bytes, neverWait); }

// The status of a child whose exec failed, as a shell gives a command it cannot run.
constexpr int execFailedStatus = 127;

// Whether two descriptors are the same terminal.
bool sameTerminal(int a, int b) {
    struct stat first {
    }, second{};
    return isatty(a) == 1 && isatty(b) == 1 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
           first.st_rdev == second.st_rdev;
}

// Whether the program's standard error is the terminal it draws on or reads keys from: the
// child's errors then go to its own terminal, and so onto the screen, as everything it writes.
// Otherwise they go where the program's go (a log, another terminal).
bool errorsOnScreen() {
    return sameTerminal(STDERR_FILENO, STDOUT_FILENO) || sameTerminal(STDERR_FILENO, STDIN_FILENO);
}

// In the child, between fork and exec: only async-signal-safe calls. The child leads a session
// of its own with the terminal as its controlling one; its standard error is that terminal, or
// the program's own (errorsOnScreen); its error, if exec fails, goes to the error pipe.
[[noreturn]] void execInChild(int slave, bool errorsToSlave, int errorPipe, const char* program,
                              char* const argv[], char* const environment[]) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    if (errorsToSlave) dup2(slave, STDERR_FILENO);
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
    _exit(execFailedStatus);
}

struct SpawnFailure {
    int hostError;
    ChildOutcome outcome;
};
constexpr SpawnFailure spawnFailures[] = {
    {ENOMEM, ChildOutcome::NoMemory},
    {EAGAIN, ChildOutcome::NoMemory},  // no process slot or memory for one
};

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

// The child's terminal: the master side the program reads and writes, the slave side the
// child gets.
struct PseudoTerminal {
    Descriptor master;
    Descriptor slave;
};

// The size of a buffer that holds a pseudo-terminal's name ("/dev/pts/N").
constexpr std::size_t terminalNameSize = 128;

// Opens a pseudo-terminal of the program's own, 80x25, with the settings given. The host's
// error number when there is none to be had, noError otherwise.
int openPseudoTerminal(PseudoTerminal& terminal, const termios& settings) {
    terminal.master.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.master.get() < 0) return errno;
    const int master = terminal.master.get();
    char slaveName[terminalNameSize];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        return errno;
    }
    terminal.slave.reset(open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.slave.get() < 0) return errno;
    tcsetattr(terminal.slave.get(), TCSANOW, &settings);
    winsize size{};
    size.ws_row = screenRows;
    size.ws_col = screenColumns;
    ioctl(terminal.slave.get(), TIOCSWINSZ, &size);
    return noError;
}

// A pipe's two ends.
struct Pipe {
    Descriptor readEnd;
    Descriptor writeEnd;
};

// The host's error number when no pipe can be had, noError otherwise.
int openPipe(Pipe& pipe, int flags) {
    int ends[2];
    if (pipe2(ends, flags) != 0) return errno;
    pipe.readEnd.reset(ends[0]);
    pipe.writeEnd.reset(ends[1]);
    return noError;
}

void reap(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

// What the child's exec sent through the error pipe: its error number, or noError when the exec
// succeeded and so closed the pipe.
int execErrorOf(int errorPipe) {
    int error = noError;
    ssize_t got;
    while ((got = read(errorPipe, &error, sizeof error)) < 0 && errno == EINTR) {}
    return got == static_cast<ssize_t>(sizeof error) ? error : noError;
}

// A child started: its pid, or 0 with the host's error number that kept it from running.
struct Started {
    pid_t pid = 0;
    int error = noError;
};

// Starts the program on the terminal's slave side, which the program then closes, and waits
// until it runs. A child whose exec failed is reaped.
Started startOnTerminal(PseudoTerminal& terminal, const std::string& program, char* const argv[],
                        char* const environment[]) {
    Pipe execErrors;
    if (const int error = openPipe(execErrors, O_CLOEXEC); error != noError) return {0, error};
    const bool errorsToSlave = errorsOnScreen();
    const pid_t child = fork();
    if (child == 0) {
        execInChild(terminal.slave.get(), errorsToSlave, execErrors.writeEnd.get(), program.c_str(),
                    argv, environment);
    }
    const int forkError = errno;
    terminal.slave.reset();
    execErrors.writeEnd.reset();
    if (child < 0) return {0, forkError};
    terminal_signals::setChild(child, terminal.master.get());
    if (const int error = execErrorOf(execErrors.readEnd.get()); error != noError) {
        terminal_signals::setChild(0, -1);
        reap(child);
        return {0, error};
    }
    return {child, noError};
}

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
// The bytes of one read of the notes of the child's changes, which only wake the wait.
constexpr std::size_t notesChunk = 64;

// The wait for one child: passes the keys to the child and what it writes to the screen until
// it ends or stops, or the keys end. Sleeps in poll until something happens: output, a key, a
// note from the signal handlers (a resize, a continue, the child's change of state).
class ChildWait {
public:
    ChildWait(ChildTerminalOwner& owner, pid_t child, int master, int childNotes,
              Emulator& emulator, ChildScreen& screen)
        : owner_(owner),
          child_(child),
          master_(master),
          childNotes_(childNotes),
          emulator_(emulator),
          screen_(screen),
          chunk_(readChunk, '\0') {}

    Ending run() {
        for (;;) {
            if (const std::optional<Ending> ending = childEnding(child_)) {
                if (*ending == Ending::Ended) showLastOutput();
                return *ending;
            }
            if (const std::optional<Ending> ending = waitOnce()) return *ending;
        }
    }

private:
    // What poll watches, in this order.
    enum Watched { Output, Keys, Wake, ChildNotes, watchedCount };

    // One sleep in poll and what woke it: KeysEnded when the keys ended, or when nothing can
    // be waited for.
    std::optional<Ending> waitOnce() {
        const int keys = owner_.keyInput();
        pollfd watched[watchedCount] = {{outputOpen_ ? master_ : -1, POLLIN, 0},
                                        {keys, POLLIN, 0},
                                        {owner_.wakeInput(), POLLIN, 0},
                                        {childNotes_, POLLIN, 0}};
        if (poll(watched, watchedCount, -1) < 0) {
            if (errno == EINTR || errno == EAGAIN) return std::nullopt;
            return Ending::KeysEnded;
        }
        const bool drew = watched[Output].revents != 0 && readOutput();
        if (const std::string answers = emulator_.takeAnswers(); !answers.empty())
            writeSome(master_, answers);
        const bool ended = keys >= 0 && watched[Keys].revents != 0 && !passKeys(keys);
        if (watched[Wake].fd >= 0 && watched[Wake].revents != 0) owner_.takeWake();
        if (watched[ChildNotes].revents != 0) drainNotes();
        if (drew) show();
        if (ended) return Ending::KeysEnded;
        return std::nullopt;
    }

    // Feeds what the child wrote; false when nothing was read, and then, once its terminal is
    // closed on every side, the output is no longer watched.
    bool readOutput() {
        const ssize_t n = read(master_, chunk_.data(), chunk_.size());
        if (n > 0) {
            emulator_.feed(std::string_view(chunk_.data(), static_cast<std::size_t>(n)));
            return true;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) outputOpen_ = false;
        return false;
    }

    // Passes the keys typed on to the child; false once they have ended (the terminal hung up,
    // and a read gives 0 from now on, or the input is at its end).
    bool passKeys(int keys) {
        const ssize_t n = read(keys, chunk_.data(), chunk_.size());
        if (n > 0) {
            writeSome(master_, std::string_view(chunk_.data(), static_cast<std::size_t>(n)));
            return true;
        }
        return n < 0 && (errno == EINTR || errno == EAGAIN);
    }

    void drainNotes() {
        char notes[notesChunk];
        while (read(childNotes_, notes, sizeof notes) > 0) {}
    }

    // What the child wrote before it ended, and was not read yet, is drawn.
    void showLastOutput() {
        bool drew = false;
        for (int i = 0; i < lastReads && outputOpen_ && readOutput(); ++i) drew = true;
        if (drew) show();
    }

    void show() {
        screen_.show(emulator_.picture());
        owner_.sendFrames();
    }

    ChildTerminalOwner& owner_;
    const pid_t child_;
    const int master_;
    const int childNotes_;
    Emulator& emulator_;
    ChildScreen& screen_;
    std::string chunk_;
    bool outputOpen_ = true;  // until every holder of the child's terminal has closed it
};

// Ended, stopped or cut off from its keys, the child is hung up with its terminal, and so is
// what it left behind in its process group, which gets SIGKILL after a grace. No ending signal
// comes in between: the handlers would hang it up once more.
void hangUpChild(pid_t child, int master) {
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    terminal_signals::setChild(0, -1);
    terminal_signals::hangUpAndReap(child, master);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

ChildOutcome childOutcomeOf(int hostError) {
    for (const SpawnFailure& f : spawnFailures)
        if (f.hostError == hostError) return f.outcome;
    return ChildOutcome::NotStarted;
}

CellGrid emulateChildOutput(const CellGrid& start, const std::vector<std::string>& writes,
                            bool utf8, std::string* answers) {
    Emulator emulator(start, utf8);
    for (const std::string& bytes : writes) emulator.feed(bytes);
    if (answers != nullptr) *answers = emulator.takeAnswers();
    return emulator.picture();
}

ChildOutcome runOnPseudoTerminal(ChildTerminalOwner& owner, const std::string& program,
                                 char* const argv[], char* const environment[],
                                 ChildScreen& screen) {
    // What the program has drawn is on the terminal before the child starts, whatever the
    // child writes or does not write.
    owner.sendFrames();
    terminal_signals::reapEnded();  // children hung up before that have ended since
    // Without keys the wait ends at once, as the program's own wait does.
    if (keysEnded(owner.keyInput())) return ChildOutcome::InputEnded;

    PseudoTerminal terminal;
    if (const int error = openPseudoTerminal(terminal, owner.settingsAtStart()); error != noError)
        return childOutcomeOf(error);
    Pipe notes;
    if (const int error = openPipe(notes, O_CLOEXEC | O_NONBLOCK); error != noError)
        return childOutcomeOf(error);
    Emulator emulator(screen.picture(), owner.writesUtf8());

    // Watched from before it exists, so that no change of its state goes unnoticed.
    terminal_signals::watchChildren(notes.writeEnd.get());
    const Started started = startOnTerminal(terminal, program, argv, environment);
    if (started.pid == 0) {
        terminal_signals::watchChildren(-1);
        return childOutcomeOf(started.error);
    }
    fcntl(terminal.master.get(), F_SETFL, fcntl(terminal.master.get(), F_GETFL) | O_NONBLOCK);
    const Ending ending =
        ChildWait(owner, started.pid, terminal.master.get(), notes.readEnd.get(), emulator, screen)
            .run();
    terminal_signals::watchChildren(-1);
    hangUpChild(started.pid, terminal.master.release());
    return ending == Ending::KeysEnded ? ChildOutcome::InputEnded : ChildOutcome::Ran;
}

}  // namespace kestrova
