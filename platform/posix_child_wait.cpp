// The child's wait: poll over the child's output, the typed keys, the wake pipe and the notes of
// the child's changes.
#include "platform/posix_child_wait.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix_write.hpp"

namespace kestrova {

namespace {

// The bytes of one read of the child's output or of the keys.
constexpr std::size_t readChunk = 65536;

// To the child's terminal: when the child reads nothing now, what does not fit is lost.
void writeSome(int fd, std::string_view bytes) { writeFully(fd, bytes, neverWait); }

// The child's state now, without waiting: an ended child is reaped, a stop noticed.
std::optional<Ending> childEnding(pid_t child) {
    int status = 0;
    pid_t done;
    while ((done = waitpid(child, &status, WNOHANG | WUNTRACED)) < 0 && errno == EINTR) {}
    if (done == child) return WIFSTOPPED(status) ? Ending::Stopped : Ending::Ended;
    if (done < 0) return Ending::Ended;  // ECHILD: reaped already
    return std::nullopt;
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
              ChildEmulator& emulator, ChildScreen& screen)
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
    ChildEmulator& emulator_;
    ChildScreen& screen_;
    std::string chunk_;
    bool outputOpen_ = true;  // until every holder of the child's terminal has closed it
};

}  // namespace

Ending waitForChild(ChildTerminalOwner& owner, pid_t child, int master, int childNotes,
                    ChildEmulator& emulator, ChildScreen& screen) {
    return ChildWait(owner, child, master, childNotes, emulator, screen).run();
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

}  // namespace kestrova
