// LineEditor: the tables that give every key its editing action, and the loop that reads keys
// until a line is accepted. Leaves the echo to EchoedLine and the line's value to its caller.
#include "runtime/line_editor.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "runtime/program_end.hpp"
#include "runtime/run_time_error.hpp"
#include "runtime/runtime.hpp"
#include "terminal/control_byte.hpp"

namespace kestrova {
namespace {

enum class EditAction : std::uint8_t {
    Type,  // the key's byte goes into the line
    Accept,
    DeleteLeft,  // at the start of the line: the byte under the cursor
    DeleteUnder,
    Left,
    Right,  // at the end of the line: types a blank
    Home,
    End,
    WordLeft,
    WordRight,
    DeleteToEnd,
    Erase,
    TabBlanks,
    ToggleInsert,
    Ignore,
    Bell,
    Break,
    InputEnded,
};

// Moving keys, Ctrl+End, Esc, Enter and Ctrl+C switch insert mode off before they act;
// Backspace, Del, Tab, Ins and typed characters leave it as it is.
constexpr bool endsInsertMode(EditAction action) {
    switch (action) {
    case EditAction::Accept:
    case EditAction::Left:
    case EditAction::Right:
    case EditAction::Home:
    case EditAction::End:
    case EditAction::WordLeft:
    case EditAction::WordRight:
    case EditAction::DeleteToEnd:
    case EditAction::Erase:
    case EditAction::Break: return true;
    default: return false;
    }
}

struct NamedKey {
    KeyKind kind;
    EditAction action;
};

// Keys a terminal names. Up, Down, PgUp, PgDn, Ctrl+Home, Alt with a letter and any other key
// without a byte only ring the bell.
constexpr NamedKey namedKeys[] = {
    {KeyKind::Enter, EditAction::Accept},
    {KeyKind::Backspace, EditAction::DeleteLeft},
    {KeyKind::Delete, EditAction::DeleteUnder},
    {KeyKind::Left, EditAction::Left},
    {KeyKind::Right, EditAction::Right},
    {KeyKind::Home, EditAction::Home},
    {KeyKind::End, EditAction::End},
    {KeyKind::CtrlLeft, EditAction::WordLeft},
    {KeyKind::CtrlRight, EditAction::WordRight},
    {KeyKind::CtrlEnd, EditAction::DeleteToEnd},
    {KeyKind::Escape, EditAction::Erase},
    {KeyKind::Tab, EditAction::TabBlanks},
    {KeyKind::Insert, EditAction::ToggleInsert},
    {KeyKind::Break, EditAction::Break},
    {KeyKind::Function, EditAction::Ignore},
    {KeyKind::EndOfInput, EditAction::InputEnded},
};

// The table of actions by kind is keyKindCount long: a kind put after EndOfInput falls outside it.
static_assert(std::ranges::all_of(namedKeys,
                                  [](const NamedKey& k) {
                                      return static_cast<std::size_t>(k.kind) < keyKindCount;
                                  }),
              "KeyKind::EndOfInput must stay the last kind");

constexpr auto namedActions = [] {
    std::array<EditAction, keyKindCount> actions{};
    actions.fill(EditAction::Bell);
    for (const NamedKey& k : namedKeys) actions[static_cast<std::size_t>(k.kind)] = k.action;
    return actions;
}();

struct ByteKeyAction {
    std::uint8_t byte;
    EditAction action;
};

// Byte keys with an editing action besides the control bytes of controlBytes, which act as the
// key they stand for in redirected input (3 Ctrl+C, 8 Backspace, 9 Tab, 13 Enter, 127 Del).
// Every other byte (1, 4, 15-17, 19, 22-26, 32-126, 128-255) goes into the line and shows as its
// glyph.
constexpr ByteKeyAction byteKeyActions[] = {
    {0, EditAction::Bell},           // a key without a byte of its own
    {2, EditAction::WordLeft},       // Ctrl+B
    {5, EditAction::DeleteToEnd},    // Ctrl+E
    {6, EditAction::WordRight},      // Ctrl+F
    {7, EditAction::Bell},           // Ctrl+G
    {10, EditAction::Ignore},        // line feed
    {11, EditAction::Home},          // Ctrl+K
    {12, EditAction::Bell},          // Ctrl+L
    {14, EditAction::End},           // Ctrl+N
    {18, EditAction::ToggleInsert},  // Ctrl+R
    {20, EditAction::Ignore},        // Ctrl+T: the function-key row is not offered
    {21, EditAction::Erase},         // Ctrl+U
    {27, EditAction::Erase},         // Esc
    {28, EditAction::Right},         // Ctrl+backslash
    {29, EditAction::Left},          // Ctrl+]
    {30, EditAction::Bell},          // Ctrl+^
    {31, EditAction::Bell},          // Ctrl+_
};

// A control byte takes its action from the key it stands for, never from the table above.
constexpr bool controlBytesListedOnce() {
    for (const ByteKeyAction& k : byteKeyActions)
        for (const ControlByte& c : controlBytes)
            if (k.byte == c.byte) return false;
    return true;
}
static_assert(controlBytesListedOnce());

constexpr auto byteActions = [] {
    std::array<EditAction, 256> actions{};
    actions.fill(EditAction::Type);
    for (const ByteKeyAction& k : byteKeyActions) actions[k.byte] = k.action;
    for (const ControlByte& c : controlBytes)
        actions[c.byte] = namedActions[static_cast<std::size_t>(c.fromRedirectedInput)];
    return actions;
}();

EditAction actionOf(const Key& key) {
    if (key.kind == KeyKind::Byte) return byteActions[key.byte];
    const auto index = static_cast<std::size_t>(key.kind);
    return index < namedActions.size() ? namedActions[index] : EditAction::Bell;
}

// Applies an action that edits the line or only rings the bell.
void edit(EchoedLine& line, TextScreen& screen, EditAction action, std::uint8_t byte) {
    switch (action) {
    case EditAction::Type: line.type(static_cast<char>(byte)); break;
    case EditAction::DeleteLeft: line.deleteLeft(); break;
    case EditAction::DeleteUnder: line.deleteUnder(); break;
    case EditAction::Left: line.moveLeft(); break;
    case EditAction::Right: line.moveRight(); break;
    case EditAction::Home: line.moveHome(); break;
    case EditAction::End: line.moveEnd(); break;
    case EditAction::WordLeft: line.wordLeft(); break;
    case EditAction::WordRight: line.wordRight(); break;
    case EditAction::DeleteToEnd: line.deleteToEnd(); break;
    case EditAction::Erase: line.erase(); break;
    case EditAction::TabBlanks: line.tabBlanks(); break;
    case EditAction::ToggleInsert: line.setInsertMode(!line.insertMode()); break;
    case EditAction::Bell: screen.bell(); break;
    // Accepting, a break and the end of the input end the line; readLine handles them.
    case EditAction::Ignore:
    case EditAction::Accept:
    case EditAction::Break:
    case EditAction::InputEnded: break;
    }
    line.placeCursor();
}

// Ctrl+C: the cursor goes after the typed text, where "*Break*" is shown, and the program ends.
[[noreturn]] void stopOnBreak(Runtime& runtime, EchoedLine& line) {
    line.placeCursorAtEnd();
    endOnBreak(runtime);
}

// The input ended before Enter: error 62, the large cursor put away first.
[[noreturn]] void stopAtEndOfInput(EchoedLine& line) {
    line.setInsertMode(false);
    raiseError(errorNumber::inputPastEndOfFile);
}

}  // namespace

std::string LineEditor::readLine() {
    TextScreen& screen = runtime_.screen;
    EchoedLine line(screen);
    line.setInsertMode(false);
    const LineRead reading(runtime_.keyboard());
    for (;;) {
        const Key key = runtime_.readKey();
        const EditAction action = actionOf(key);
        if (endsInsertMode(action) && line.insertMode()) line.setInsertMode(false);
        // The cursor stays where it stands in the line; the caller ends the line from there.
        if (action == EditAction::Accept) return line.text();
        if (action == EditAction::Break) stopOnBreak(runtime_, line);
        if (action == EditAction::InputEnded) stopAtEndOfInput(line);
        edit(line, screen, action, key.byte);
    }
}

}  // namespace kestrova
