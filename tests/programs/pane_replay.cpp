// pane_replay: a second terminal (libvterm) for the end-to-end harness. It replays what a
// program wrote into a tmux pane, as the pane's recording holds it, and prints its screen, so
// that the harness can read every cell twice: once from tmux, once from here. Commands come on
// standard input, one per line:
//   W <count>           the next <count> bytes of the recording follow
//   R <rows> <columns>  the pane was resized here
//   S                   print the screen
// The screen is printed as a line "<rows> <columns> <cursor row> <cursor column> <cursor
// visible>" (1-based), then one line per row of one token per cell, separated by blanks:
// "<glyph>,<foreground>,<background>,<attributes>". The glyph is the hexadecimal code point
// (0 for a cell never written, "-" for the right half of a wide glyph, code points joined by
// "+" where marks combine); a colour is "d" (the default), "i<n>" (palette index n) or
// "r<rrggbb>"; the attributes are a sum of 1 bold, 2 blink and 4 reverse video.
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// libvterm 0.1.4 writes past its arrays on a control sequence of more than 16 parameters; the
// recording may hold one (the pane takes whatever a program writes), so such a sequence is
// dropped before it reaches the emulator.
constexpr int mostParameters = 16;

constexpr unsigned char escape = 0x1B;

// Passes the recording on to the emulator, holding each control sequence back until its final
// byte shows how many parameters it has.
class Feed {
public:
    explicit Feed(VTerm* vt) : vt_(vt) {}

    void write(const char* bytes, std::size_t count) {
        std::size_t plain = 0;  // start of the bytes passed straight on
        for (std::size_t i = 0; i < count; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            switch (state_) {
            case State::Text:
                if (byte == escape) {
                    pass(bytes + plain, i - plain);
                    held_.assign(1, static_cast<char>(byte));
                    state_ = State::Escape;
                    plain = i + 1;
                }
                break;
            case State::Escape:
                held_.push_back(static_cast<char>(byte));
                plain = i + 1;
                if (byte == '[') {
                    separators_ = 0;
                    state_ = State::Sequence;
                } else {
                    release();
                }
                break;
            case State::Sequence:
                held_.push_back(static_cast<char>(byte));
                plain = i + 1;
                if (byte == ';' || byte == ':') ++separators_;
                if (byte >= 0x40 && byte <= 0x7E) {
                    if (separators_ >= mostParameters) held_.clear();
                    release();
                } else if (byte < 0x20 && byte != escape) {
                    // A control byte inside a sequence acts at once; the sequence goes on.
                } else if (byte == escape) {
                    held_.pop_back();
                    release();
                    held_.assign(1, static_cast<char>(byte));
                    state_ = State::Escape;
                }
                break;
            }
        }
        if (state_ == State::Text) pass(bytes + plain, count - plain);
    }

private:
    enum class State { Text, Escape, Sequence };

    void pass(const char* bytes, std::size_t count) {
        if (count > 0) vterm_input_write(vt_, bytes, count);
    }
    void release() {
        pass(held_.data(), held_.size());
        held_.clear();
        state_ = State::Text;
    }

    VTerm* vt_;
    State state_ = State::Text;
    std::string held_;
    int separators_ = 0;
};

struct Terminal {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    bool cursorVisible = true;
};

int onTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<Terminal*>(user)->cursorVisible = value->boolean;
    return 1;
}

void discardOutput(const char*, std::size_t, void*) {}

std::string colour(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return "d";
    char text[16];
    if (VTERM_COLOR_IS_INDEXED(&c)) std::snprintf(text, sizeof text, "i%d", c.indexed.idx);
    else std::snprintf(text, sizeof text, "r%02x%02x%02x", c.rgb.red, c.rgb.green, c.rgb.blue);
    return text;
}

void printScreen(const Terminal& terminal) {
    int rows = 0, columns = 0;
    vterm_get_size(terminal.vt, &rows, &columns);
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(terminal.vt), &cursor);
    std::string out = std::to_string(rows) + " " + std::to_string(columns) + " " +
                      std::to_string(cursor.row + 1) + " " + std::to_string(cursor.col + 1) + " " +
                      (terminal.cursorVisible ? "1" : "0") + "\n";
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            VTermScreenCell cell;
            vterm_screen_get_cell(terminal.screen, VTermPos{row, column}, &cell);
            if (column > 0) out += ' ';
            char glyph[16];
            if (cell.chars[0] == static_cast<std::uint32_t>(-1)) {
                out += '-';
            } else if (cell.chars[0] == 0) {
                out += '0';
            } else {
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                    std::snprintf(glyph, sizeof glyph, i == 0 ? "%x" : "+%x", cell.chars[i]);
                    out += glyph;
                }
            }
            const int attributes = (cell.attrs.bold ? 1 : 0) | (cell.attrs.blink ? 2 : 0) |
                                   (cell.attrs.reverse ? 4 : 0);
            out += "," + colour(cell.fg, true) + "," + colour(cell.bg, false) + "," +
                   std::to_string(attributes);
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// The SGR that sets a colour of the pen again.
std::string colourCode(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return foreground ? ";39" : ";49";
    const std::string base = foreground ? ";38" : ";48";
    if (VTERM_COLOR_IS_INDEXED(&c)) return base + ";5;" + std::to_string(c.indexed.idx);
    return base + ";2;" + std::to_string(c.rgb.red) + ";" + std::to_string(c.rgb.green) + ";" +
           std::to_string(c.rgb.blue);
}

// tmux gives the cells a resize adds the default colours and no attributes; libvterm gives
// them the pen's. So the pen is reset for the resize and set again after it (by SGR alone,
// which leaves the cursor the program saved alone).
void resize(VTerm* vt, int rows, int columns) {
    VTermState* state = vterm_obtain_state(vt);
    std::string pen = "\x1b[0";
    VTermValue value;
    for (auto [attribute, code] : {std::pair{VTERM_ATTR_BOLD, ";1"},
                                   {VTERM_ATTR_ITALIC, ";3"},
                                   {VTERM_ATTR_BLINK, ";5"},
                                   {VTERM_ATTR_REVERSE, ";7"},
                                   {VTERM_ATTR_STRIKE, ";9"}})
        if (vterm_state_get_penattr(state, attribute, &value) && value.boolean) pen += code;
    if (vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &value) && value.number == 1)
        pen += ";4";
    if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value))
        pen += colourCode(value.color, true);
    if (vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value))
        pen += colourCode(value.color, false);
    pen += 'm';
    vterm_input_write(vt, "\x1b[0m", 4);
    vterm_set_size(vt, rows, columns);
    vterm_input_write(vt, pen.data(), pen.size());
}

bool readLine(std::string& line) {
    line.clear();
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
    }
    return !line.empty();
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 25;
    const int columns = argc > 2 ? std::atoi(argv[2]) : 80;
    Terminal terminal;
    terminal.vt = vterm_new(rows, columns);
    vterm_set_utf8(terminal.vt, 1);
    vterm_output_set_callback(terminal.vt, discardOutput, nullptr);
    terminal.screen = vterm_obtain_screen(terminal.vt);
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = onTermProp;
    vterm_screen_set_callbacks(terminal.screen, &callbacks, &terminal);
    // A tmux pane has an alternate screen of its own.
    vterm_screen_enable_altscreen(terminal.screen, 1);
    vterm_screen_reset(terminal.screen, 1);
    Feed feed(terminal.vt);

    std::string line;
    std::vector<char> bytes;
    while (readLine(line)) {
        if (line.rfind("W ", 0) == 0) {
            bytes.resize(std::strtoul(line.c_str() + 2, nullptr, 10));
            if (std::fread(bytes.data(), 1, bytes.size(), stdin) != bytes.size()) return 1;
            feed.write(bytes.data(), bytes.size());
        } else if (line.rfind("R ", 0) == 0) {
            int newRows = 0, newColumns = 0;
            if (std::sscanf(line.c_str() + 2, "%d %d", &newRows, &newColumns) != 2) return 1;
            resize(terminal.vt, newRows, newColumns);
        } else if (line == "S") {
            printScreen(terminal);
        } else {
            std::fprintf(stderr, "pane_replay: unknown command %s\n", line.c_str());
            return 1;
        }
    }
    vterm_free(terminal.vt);
    return 0;
}
