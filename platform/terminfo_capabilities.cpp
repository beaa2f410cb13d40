// readTerminalCapabilities: setupterm (with an error out-parameter, so that it never prints),
// tigetflag, tigetnum and tigetstr into TerminalCapabilities, and the environment on top.
#include "platform/terminfo_capabilities.hpp"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <term.h>
#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/terminfo_entry_files.hpp"
#include "terminal/ascii.hpp"

// term.h defines every capability's short name as a macro (columns, lines, bell, ...).
#undef columns
#undef lines

namespace kestrova {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool namesUtf8(std::string_view name) {
    for (std::string_view form : {"UTF-8", "UTF8"}) {
        for (std::size_t i = 0; i + form.size() <= name.size(); ++i) {
            if (ascii::equalIgnoringCase(name.substr(i, form.size()), form)) return true;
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
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return namesUtf8(value);
    }
    return false;
}

// A string capability without its padding ($<5>, $<2*/>): the guide never pads, and the
// terminals that once needed it are emulated today.
std::string withoutPadding(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            const std::size_t close = s.find('>', i + 2);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// tigetstr answers (char*)-1 for a name that is no string capability and 0 for one the entry
// lacks.
const char* stringCapability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
    return value;
}

std::string text(const char* name) {
    const char* value = stringCapability(name);
    return value != nullptr ? withoutPadding(value) : std::string();
}

bool flag(const char* name) { return tigetflag(name) > 0; }

// A number capability; -1 where the entry has none. (RGB may be a flag, a number or a string.)
int number(const char* name) { return tigetnum(name); }

bool has(const char* name) { return stringCapability(name) != nullptr; }

// Whether tiparm may expand a parameterised string given `given` numbers: it reads only
// numbers, only those given (%p1..%pN), and pops nothing it has not pushed. tiparm takes the
// parameters' types from the string itself: one that names a string (%s, %l) or a parameter
// not given reads past what was passed, and an entry is free to hold such a string.
bool takesOnlyNumbers(std::string_view s, int given) {
    int depth = 0;
    const auto pop = [&depth](int n) {
        if (depth < n) return false;
        depth -= n;
        return true;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        if (++i == s.size()) return true;  // a lone % at the end prints itself
        const char c = s[i];
        if (c == '%' || c == 'i' || c == '?' || c == 'e' || c == ';') continue;
        if (c == 'p') {
            if (i + 1 == s.size() || s[i + 1] < '1' || s[i + 1] > '0' + given) return false;
            ++i;
            ++depth;
        } else if (c == 'P' || c == 'g') {
            if (++i == s.size()) return false;  // the variable's name
            if (c == 'g') {
                ++depth;
            } else if (!pop(1)) {
                return false;
            }
        } else if (c == '\'') {
            const std::size_t close = s.find('\'', i + 2);
            if (close == std::string_view::npos) return false;
            i = close;
            ++depth;
        } else if (c == '{') {
            const std::size_t close = s.find('}', i);
            if (close == std::string_view::npos) return false;
            i = close;
            ++depth;
        } else if (c == 't' || c == '!' || c == '~') {
            if (!pop(1)) return false;
            if (c != 't') ++depth;
        } else if (std::string_view("+-*/m&|^=<>AO").find(c) != std::string_view::npos) {
            if (!pop(2)) return false;
            ++depth;
        } else {
            // A conversion: %[:][flags][width][.precision] and d, o, x, X or c, which pop a
            // number; s (and anything unknown) is refused.
            std::size_t j = i;
            if (s[j] == ':') ++j;
            while (j < s.size() &&
                   std::string_view("-+# .0123456789").find(s[j]) != std::string_view::npos)
                ++j;
            if (j == s.size() || std::string_view("doxXc").find(s[j]) == std::string_view::npos)
                return false;
            if (!pop(1)) return false;
            i = j;
        }
    }
    return true;
}

// A parameterised string capability expanded with the numbers given, or nothing where the
// entry lacks it or it is not safe to expand (takesOnlyNumbers).
template <typename... Numbers>
std::optional<std::string> expanded(const char* name, Numbers... numbers) {
    const char* value = stringCapability(name);
    if (value == nullptr) return std::nullopt;
    const std::string form = withoutPadding(value);
    if (!takesOnlyNumbers(form, static_cast<int>(sizeof...(numbers)))) return std::nullopt;
    const char* out = tiparm(form.c_str(), static_cast<int>(numbers)...);
    if (out == nullptr) return std::nullopt;
    return std::string(out);
}

// The key strings the line editor gives a meaning to, and the keys they stand for. Shift with a
// grey key is the plain key, as on the PC keyboard.
struct KeyName {
    const char* name;
    Key key;
};
constexpr KeyName keyNames[] = {
    {"kcuu1", {KeyKind::Up}},          {"kcud1", {KeyKind::Down}},
    {"kcub1", {KeyKind::Left}},        {"kcuf1", {KeyKind::Right}},
    {"khome", {KeyKind::Home}},        {"kend", {KeyKind::End}},
    {"kich1", {KeyKind::Insert}},      {"kdch1", {KeyKind::Delete}},
    {"kpp", {KeyKind::PageUp}},        {"knp", {KeyKind::PageDown}},
    {"kLFT5", {KeyKind::CtrlLeft}},    {"kRIT5", {KeyKind::CtrlRight}},
    {"kHOM5", {KeyKind::CtrlHome}},    {"kEND5", {KeyKind::CtrlEnd}},
    {"kLFT", {KeyKind::Left}},         {"kRIT", {KeyKind::Right}},
    {"kHOM", {KeyKind::Home}},         {"kEND", {KeyKind::End}},
    {"kIC", {KeyKind::Insert}},        {"kDC", {KeyKind::Delete}},
    {"kent", {KeyKind::Enter}},        {"kbs", {KeyKind::Backspace}},
    {"kf1", {KeyKind::Function, 1}},   {"kf2", {KeyKind::Function, 2}},
    {"kf3", {KeyKind::Function, 3}},   {"kf4", {KeyKind::Function, 4}},
    {"kf5", {KeyKind::Function, 5}},   {"kf6", {KeyKind::Function, 6}},
    {"kf7", {KeyKind::Function, 7}},   {"kf8", {KeyKind::Function, 8}},
    {"kf9", {KeyKind::Function, 9}},   {"kf10", {KeyKind::Function, 10}},
    {"kf11", {KeyKind::Function, 11}}, {"kf12", {KeyKind::Function, 12}},
};

std::vector<TerminalCapabilities::KeyString> entryKeys() {
    std::vector<TerminalCapabilities::KeyString> keys;
    for (const KeyName& row : keyNames) {
        const char* value = stringCapability(row.name);
        // Single bytes (kbs=^? or ^H) are the byte table's; only sequences are rows here.
        if (value == nullptr || value[0] != '\x1b' || value[1] == '\0') continue;
        keys.push_back({value, row.key});
    }
    return keys;
}

// Loads the entry of `name` as the current terminal; the caller reads it and then frees it.
// setupterm gets a descriptor on /dev/null: it only looks at it (to measure a window), and the
// guide measures its window itself. It is handed only regular files: where a file of the
// entry's name is anything else, the entry cannot be read.
enum class EntryState { Loaded, Refused, Missing, Unreadable };
struct Entry {
    EntryState state;
    std::string problem;  // Unreadable: the file and what is wrong with it
};
Entry loadEntry(const std::string& name) {
    const std::vector<EntryFile> files = entryFiles(name);
    for (const EntryFile& file : files) {
        if (file.kind == EntryFileKind::NotRegular)
            return {EntryState::Unreadable, problemOf(file)};
    }
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    int error = 0;
    TERMINAL* const previous = cur_term;
    const int result = setupterm(name.c_str(), fd >= 0 ? fd : STDERR_FILENO, &error);
    if (fd >= 0) close(fd);
    if (result == OK) return {EntryState::Loaded, {}};
    // A hardcopy terminal is refused with the entry loaded; a generic one with none.
    if (cur_term != nullptr && cur_term != previous) del_curterm(cur_term);
    set_curterm(previous);
    if (error == 1) return {EntryState::Refused, {}};
    // setupterm answers "not found" alike for no entry, a generic one and one it could not read
    // (it passes over a broken file to the next): the files tell them apart.
    for (const EntryFile& file : files) {
        if (file.kind == EntryFileKind::Generic) return {EntryState::Refused, {}};
    }
    if (!files.empty()) return {EntryState::Unreadable, problemOf(files.front())};
    return {EntryState::Missing, {}};
}

// Whether the terminal is tmux: its own entries (tmux, tmux-256color) name only tmux; the screen
// entries, which tmux may also set TERM to, only with TMUX set.
bool isTmux(std::string_view name, const TerminalEnvironment& environment) {
    return name.substr(0, 4) == "tmux" || (environment.insideTmux && name.substr(0, 6) == "screen");
}

// Whether a multiplexer sits between the guide and the terminal: GNU screen or tmux by their
// variables, or by TERM naming one of their entries. The terminal the guide then talks to is
// the multiplexer, whatever a variable it inherited says of the terminal outside.
bool behindMultiplexer(std::string_view name, const TerminalEnvironment& environment) {
    return environment.insideTmux || environment.insideScreen || name.substr(0, 6) == "screen" ||
           name.substr(0, 4) == "tmux";
}

// The linux entry and its variants (linux-16color, linux-basic, ...).
bool isLinuxConsole(std::string_view name) { return name.substr(0, 5) == "linux"; }

// The entry's colours: 24-bit where it says so (RGB or Tc, or a number of colours that large),
// else by the number of its colours.
TerminalCapabilities::Colours coloursOfEntry() {
    using Colours = TerminalCapabilities::Colours;
    const int colours = number("colors");
    if (flag("RGB") || flag("Tc") || number("RGB") > 0 || has("RGB") || colours >= 0x1000000)
        return Colours::TrueColour;
    if (colours >= 256) return Colours::Palette256;
    if (colours >= 16) return Colours::Sixteen;
    if (colours >= 8) return Colours::Eight;
    return Colours::Monochrome;
}

// Tab stops only in the VT100's own sequences, and only where the entry says where they start
// (so that they can be put back): every how many columns they start, or 0.
int initialTabsOfEntry(bool parameterMoves) {
    const bool vt100Tabs = text("ht") == "\t" && text("hts") == "\x1bH" &&
                           text("tbc") == "\x1b[3g" && text("sc") == "\x1b\x37" &&
                           text("rc") == "\x1b\x38";
    const int tabSpacing = number("it");
    return vt100Tabs && parameterMoves && tabSpacing > 0 ? tabSpacing : 0;
}

// Whether a string holds an erase of the display by ED (ESC [ n J).
bool erasesByEd(std::string_view s) {
    for (std::size_t at = s.find("\x1b["); at != std::string_view::npos;
         at = s.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
        if (end < s.size() && s[end] == 'J') return true;
    }
    return false;
}

// Whether a string is one SGR (ESC [ parameters m) and nothing else.
bool isSgr(std::string_view s) {
    if (s.size() < 3 || s.substr(0, 2) != "\x1b[" || s.back() != 'm') return false;
    return s.find_first_not_of("0123456789;:", 2) == s.size() - 1;
}

// Whether the entry's strings are the forms the guide sends, which are ANSI's (ECMA-48): its
// cursor address is CUP (ESC [ row ; column H), it clears by ED (in clear or ed), and where it
// has colours it sets them by SGR. A terminal of another language (vt52, adm3a) would be sent
// what it cannot read, so such an entry cannot draw the guide.
bool speaksAnsi(bool hasColours) {
    for (const auto& [row, column] : {std::pair{0, 0}, {4, 9}, {24, 79}}) {
        const std::string wanted =
            "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
        if (expanded("cup", row, column) != wanted) return false;
    }
    if (!erasesByEd(text("clear")) && !erasesByEd(text("ed"))) return false;
    if (!hasColours) return true;
    return std::ranges::all_of(std::initializer_list<const char*>{"setaf", "setab"},
                               [](const char* name) {
                                   const std::optional<std::string> sgr = expanded(name, 1);
                                   return sgr && isSgr(*sgr);
                               });
}

// What the entry can do to draw: erases, moves, scrolls, SGR's off codes, tab stops.
void readDrawing(TerminalCapabilities& caps) {
    caps.colours = coloursOfEntry();
    caps.addressableCursor = speaksAnsi(caps.colours != TerminalCapabilities::Colours::Monochrome);
    caps.backColourErase = flag("bce");
    // SGR 22, 25 and 27 where the entry ends standout or underline by an off code of its own
    // (ESC [ 2 n m), not by the reset (vt100: ESC [ m).
    const auto offCode = [](const std::string& end) { return end.find("\x1b[2") == 0; };
    caps.attributeOffCodes = offCode(text("rmso")) || offCode(text("rmul"));
    caps.eraseCharacters = has("ech");
    caps.columnAddress = has("hpa");
    caps.rowAddress = has("vpa");
    caps.parameterMoves = has("cuu") && has("cud") && has("cuf") && has("cub");
    caps.scrollRegion = has("csr") && has("ind") && has("ri");
    caps.initialTabs = initialTabsOfEntry(caps.parameterMoves);
}

// The entry's mode strings. Cursor shapes by DECSCUSR where the entry has Ss: 3 the underline,
// 1 the block, and 0 the terminal's own shape (Se would force its block on a user who set a
// bar).
void readModes(TerminalCapabilities& caps) {
    caps.cursorShapeNormal.clear();
    caps.cursorShapeLarge.clear();
    caps.cursorShapeReset.clear();
    const auto underline = expanded("Ss", 3), block = expanded("Ss", 1), own = expanded("Ss", 0);
    if (underline && block && own) {
        caps.cursorShapeNormal = *underline;
        caps.cursorShapeLarge = *block;
        caps.cursorShapeReset = *own;
    }
    caps.cursorVisible = text("cnorm");
    caps.autowrapOff = text("rmam");
    caps.autowrapOn = text("smam");
    caps.keypadTransmit = text("smkx");
    caps.keypadLocal = text("rmkx");
}

TerminalCapabilities fromEntry(const std::string& name, const TerminalEnvironment& environment) {
    TerminalCapabilities caps;
    caps.name = name;
    caps.utf8 = environment.utf8;
    readDrawing(caps);
    if (isLinuxConsole(name)) {
        caps.eraseTakesBlink = true;
        caps.brightSetsBold = true;
    }
    // rep is in the entries of xterm and VTE, which other terminals claim too: it is taken
    // only from those two terminals themselves, straight and not through a multiplexer (the
    // probe at start may find it elsewhere).
    caps.repeatGlyph = has("rep") && (environment.xterm || environment.vte) &&
                       !behindMultiplexer(name, environment);
    readModes(caps);
    caps.keys = entryKeys();
    return caps;
}

// What the environment says about the terminal, on top of its entry.
void takeEnvironment(TerminalCapabilities& caps, const TerminalEnvironment& environment) {
    // tmux erases in the current background though its entry (and screen's) lacks bce; GNU
    // screen does not unless configured to (defbce), so inside it erases are not trusted.
    const bool tmux = isTmux(caps.name, environment);
    if (environment.insideTmux || tmux) caps.backColourErase = true;
    if (environment.insideScreen) caps.backColourErase = false;
    // tmux switches autowrap by DECAWM though neither the tmux nor the screen entries name
    // rmam/smam.
    if (tmux && caps.autowrapOff.empty()) {
        caps.autowrapOff = "\x1b[?7l";
        caps.autowrapOn = "\x1b[?7h";
    }

    const bool trueColour = environment.colorTerm && (*environment.colorTerm == "truecolor" ||
                                                      *environment.colorTerm == "24bit");
    if (trueColour) caps.colours = TerminalCapabilities::Colours::TrueColour;
    // xterm and VTE show 256 colours whatever entry TERM names; Debian's xterm starts with
    // TERM=xterm, an entry of 8 colours in which PC brown (colour 6, the exit box's background)
    // has no colour of its own: it is the same ANSI colour 3 as the box's yellow letters, which
    // only bold tells apart. Straight inside one of them (not through tmux or GNU screen, which
    // may not pass the palette on), an entry of 8 or 16 colours is taken as 256.
    const bool straightInsideXtermOrVte =
        (environment.xterm || environment.vte) && !behindMultiplexer(caps.name, environment);
    if (straightInsideXtermOrVte && (caps.colours == TerminalCapabilities::Colours::Eight ||
                                     caps.colours == TerminalCapabilities::Colours::Sixteen)) {
        caps.colours = TerminalCapabilities::Colours::Palette256;
    }
    // Only xterm itself, with stops it can be given back, is asked for them.
    caps.reportsTabStops =
        environment.xterm && !behindMultiplexer(caps.name, environment) && caps.initialTabs > 0;
    if (environment.noColor && !environment.noColor->empty()) {
        caps.colours = TerminalCapabilities::Colours::Monochrome;
    }
}

}  // namespace

TerminalEnvironment TerminalEnvironment::ofProcess() {
    TerminalEnvironment environment;
    environment.term = variable("TERM");
    environment.colorTerm = variable("COLORTERM");
    environment.noColor = variable("NO_COLOR");
    environment.insideTmux = variable("TMUX").has_value();
    environment.insideScreen = variable("STY").has_value();
    environment.xterm = variable("XTERM_VERSION").has_value();
    environment.vte = variable("VTE_VERSION").has_value();
    environment.utf8 = localeIsUtf8();
    return environment;
}

TerminalCapabilities readTerminalCapabilities(const TerminalEnvironment& environment) {
    TerminalCapabilities caps = TerminalCapabilities::xtermLike();
    caps.utf8 = environment.utf8;
    if (environment.term && !environment.term->empty()) {
        const std::string& name = *environment.term;
        const Entry entry = loadEntry(name);
        switch (entry.state) {
        case EntryState::Loaded:
            caps = fromEntry(name, environment);
            del_curterm(cur_term);
            break;
        case EntryState::Refused:
            caps.name = name;
            caps.addressableCursor = false;
            break;
        case EntryState::Unreadable:
            caps.name = name;
            caps.unreadableEntry = entry.problem;
            break;
        case EntryState::Missing: caps.name = name; break;
        }
    }

    takeEnvironment(caps, environment);
    return caps;
}

std::string refusalMessage(const TerminalCapabilities& caps) {
    if (!caps.unreadableEntry.empty()) {
        return "kestrova cannot read the terminfo entry of TERM=" + caps.name + ": " +
               caps.unreadableEntry + "\n";
    }
    return "kestrova needs a full-screen ANSI terminal, and TERM=" + caps.name + " is not one\n";
}

}  // namespace kestrova
