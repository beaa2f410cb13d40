// ncurses_peer FRAMES TERM: the peer of the figures. Draws the screens of FRAMES one after the
// other through ncurses' own update (newterm on a pseudo-terminal of 80x25, the entry TERM from
// TERMINFO), and prints for each frame the bytes ncurses sent for it, one number a line.
//
// FRAMES, one screen after the other: a line "frame ROW COLUMN" (the cursor, 1-based), then
// 2000 lines "CODEPOINT FG BG BOLD BLINK REVERSE" row by row (FG and BG: -1 for the default
// colour, else 0-255). Measures only.
#include <curses.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int rows = 25;
constexpr int columns = 80;
// Written to the terminal after each frame; ncurses never sends an APC string.
constexpr std::string_view marker = "\x1b_kestrova-frame\x1b\\";

struct Cell {
    wchar_t glyph = L' ';
    int foreground = -1, background = -1;
    bool bold = false, blink = false, reverse = false;
};
struct Frame {
    int row = 1, column = 1;
    std::vector<Cell> cells;
};

std::vector<Frame> readFrames(const char* path) {
    std::ifstream in(path);
    std::vector<Frame> frames;
    std::string word;
    while (in >> word) {
        if (word != "frame") break;
        Frame frame;
        in >> frame.row >> frame.column;
        frame.cells.resize(rows * columns);
        for (Cell& cell : frame.cells) {
            long codepoint;
            int bold, blink, reverse;
            in >> codepoint >> cell.foreground >> cell.background >> bold >> blink >> reverse;
            cell.glyph = static_cast<wchar_t>(codepoint);
            cell.bold = bold, cell.blink = blink, cell.reverse = reverse;
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Reads what ncurses sends and cuts it into frames at each marker.
class Counter {
public:
    explicit Counter(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~Counter() { thread_.join(); }

    // The bytes of the next frame, once its marker has come.
    long next() {
        std::unique_lock<std::mutex> lock(mutex_);
        seen_.wait(lock, [this] { return taken_ < counts_.size() || ended_; });
        return taken_ < counts_.size() ? counts_[taken_++] : -1;
    }

private:
    void run() {
        std::string pending;
        long bytes = 0;
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t at;
            while ((at = pending.find(marker)) != std::string::npos) {
                bytes += static_cast<long>(at);
                pending.erase(0, at + marker.size());
                std::lock_guard<std::mutex> lock(mutex_);
                counts_.push_back(bytes);
                bytes = 0;
                seen_.notify_all();
            }
            // Keep what could be the start of a marker.
            const std::size_t keep = std::min(pending.size(), marker.size() - 1);
            bytes += static_cast<long>(pending.size() - keep);
            pending.erase(0, pending.size() - keep);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        seen_.notify_all();
    }

    int fd_;
    std::mutex mutex_;
    std::condition_variable seen_;
    std::vector<long> counts_;
    std::size_t taken_ = 0;
    bool ended_ = false;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ncurses_peer FRAMES TERM\n";
        return 2;
    }
    const std::vector<Frame> frames = readFrames(argv[1]);
    std::setlocale(LC_ALL, "C.UTF-8");

    int master, slave;
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror("ncurses_peer: openpty");
        return 1;
    }
    FILE* out = fdopen(slave, "w");
    FILE* in = fdopen(dup(slave), "r");
    Counter counter(master);
    SCREEN* screen = newterm(argv[2], out, in);
    if (screen == nullptr) {
        std::cerr << "ncurses_peer: no terminal " << argv[2] << "\n";
        return 1;
    }
    set_term(screen);
    raw();
    noecho();
    nonl();
    start_color();
    use_default_colors();

    std::map<std::pair<int, int>, int> pairs;
    for (const Frame& frame : frames) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const Cell& cell = frame.cells[r * columns + c];
                auto [it, added] = pairs.try_emplace({cell.foreground, cell.background}, 0);
                if (added) it->second = alloc_pair(cell.foreground, cell.background);
                attr_t attributes = A_NORMAL;
                if (cell.bold) attributes |= A_BOLD;
                if (cell.blink) attributes |= A_BLINK;
                if (cell.reverse) attributes |= A_REVERSE;
                wchar_t text[2] = {cell.glyph, 0};
                cchar_t cc;
                setcchar(&cc, text, attributes, static_cast<short>(it->second), nullptr);
                mvadd_wch(r, c, &cc);
            }
        }
        move(frame.row - 1, std::min(frame.column, columns) - 1);
        refresh();
        std::fflush(out);
        const ssize_t written = write(slave, marker.data(), marker.size());
        static_cast<void>(written);
        std::cout << counter.next() << "\n";
    }
    endwin();
    std::fflush(out);
    std::fclose(out);
    std::fclose(in);
    close(master);
    delscreen(screen);
    return 0;
}
