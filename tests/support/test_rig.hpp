// Test doubles for the platform layer, and a rig that wires them into a Runtime: a memory
// terminal, a scripted keyboard, a memory file system and a recording process host whose
// ends throw ProcessEnded / ProcessReplaced for the test to catch.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.hpp"

namespace kestrova::testing {

// Thrown by the recording host where a real process would end or be replaced.
struct ProcessEnded {
    int status;
};
struct ProcessReplaced {
    std::string hostPath;
};

class MemoryTerminal : public Terminal {
public:
    void present(const CellGrid& grid) override {
        shown = grid;
        ++frames;
    }
    void invalidate() override { ++invalidations; }
    void bell() override { ++bells; }
    std::optional<Position> cursorPosition() override { return reportedCursor; }
    void suspend() override { ++suspensions; }
    void resume() override { ++resumptions; }
    void release() override { ++releases; }
    void handOff() override { ++handOffs; }
    bool showsScreen() const override { return screenShown; }

    CellGrid shown{};
    bool screenShown = true;  // false: as a window too small for the screen
    int frames = 0, invalidations = 0, bells = 0, suspensions = 0, resumptions = 0, releases = 0,
        handOffs = 0;
    std::optional<Position> reportedCursor;  // what cursorPosition() answers
};

// Keys are taken from a script; when it runs out the keyboard reports EndOfInput.
class ScriptedKeyboard : public Keyboard {
public:
    Key nextKey() override;
    void discardPending() override;

    void type(std::string_view bytes);  // each byte one Key of kind Byte
    void press(Key key) { script.push_back(key); }
    void press(KeyKind kind, std::uint8_t byte = 0) { script.push_back(Key{kind, byte}); }

    std::deque<Key> script;
    // Keys that count as typed before a discardPending(): the next `pendingCount` keys of the
    // script are dropped by it. Tests set it to show keys typed ahead of a pause.
    std::size_t pendingCount = 0;
    std::size_t discarded = 0;
    // Called before each key is handed out (for example to look at the screen).
    std::function<void()> beforeKey;
};

// Paths are matched exactly as written.
class MemoryFileSystem : public FileSystem {
public:
    std::string currentDirectory() override { return cwd; }
    OpenResult openRead(const std::string& hostPath) override;
    ProgramResult findProgram(const ProgramLookup& lookup) override;

    // Files by host path ("/guide/HOTEL.DAT").
    std::map<std::string, std::string> files;
    // An open of this path is refused so.
    std::map<std::string, Refusal> openFailures;
    // Reading this path is refused so after the given count of bytes.
    std::map<std::string, std::pair<std::size_t, Refusal>> readFailures;
    // When non-zero, no read hands out more than this many bytes (short reads).
    std::size_t readChunk = 0;
    // Program files by host path ("/guide/VELB"), and paths whose lookup is refused so.
    std::set<std::string> programs;
    std::map<std::string, Refusal> programFailures;
    std::string cwd = "/guide";
    std::vector<std::string> opened;     // every path asked for, in order
    std::vector<ProgramLookup> lookups;  // every program lookup, in order
    int openNow = 0;                     // files open at this moment
};

class RecordingHost : public ProcessHost {
public:
    std::optional<std::string> environment(std::string_view name) override;
    bool standardInputIsConsole() override { return inputIsConsole; }
    bool standardOutputIsConsole() override { return outputIsConsole; }
    void writeStandardOutput(std::string_view bytes) override { output += bytes; }
    // Standard error, with the count of the terminal's releases before each write.
    void writeStandardError(std::string_view bytes) override {
        errors += bytes;
        if (terminal != nullptr) releasesBeforeError = terminal->releases;
    }
    ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                          ChildScreen& screen) override;
    bool takesHandOff(const std::string&) override { return successorTakesHandOff; }
    Refusal replaceWith(const std::string& hostPath) override;
    void pauseMs(int milliseconds) override { pauses.push_back(milliseconds); }
    [[noreturn]] void exit(int status) override { throw ProcessEnded{status}; }

    std::map<std::string, std::string> env;
    bool inputIsConsole = true, outputIsConsole = true;
    bool successorTakesHandOff = true;  // the program started by a hand-off is of this build
    std::string output;
    std::string errors;
    const MemoryTerminal* terminal = nullptr;  // whose releases are counted
    int releasesBeforeError = -1;
    struct Child {
        std::string program;
        std::vector<std::string> arguments;
    };
    std::vector<Child> children;
    ChildOutcome childOutcome = ChildOutcome::Ran;
    std::function<void()> whileChildRuns;  // what the child does, seen from outside
    // What the child draws, on the screen it was given (after whileChildRuns).
    std::function<void(ChildScreen&)> childDraws;
    // Unset: the replacement succeeds (throws ProcessReplaced).
    std::optional<Refusal> replaceRefusal;
    std::vector<int> pauses;
};

// A Runtime on the test doubles.
struct Rig {
    explicit Rig(std::string_view moduleName = "VELA    ")
        : runtime(Platform{terminal, keyboard, files, host}, moduleName) {
        host.terminal = &terminal;
    }
    MemoryTerminal terminal;
    ScriptedKeyboard keyboard;
    MemoryFileSystem files;
    RecordingHost host;
    Runtime runtime;
    TextScreen& screen() { return runtime.screen; }
};

}  // namespace kestrova::testing
