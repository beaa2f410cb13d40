// hand_off_probe: stands in for both programs in the hand-off tests. Started as `vela` it hands
// off to "velb.exe", as `velb` to "vela.exe", through the real runProgram. Each run first
// appends one line to the file named by KESTROVA_PROBE_LOG: its name, process id, current
// directory, arguments, the variable KESTROVA_PROBE_MARK and how many descriptors it holds
// on PROBE.DAT; then it opens PROBE.DAT on a channel and hands off, until the log holds
// KESTROVA_PROBE_HOPS + 1 lines, when it ends normally. It draws nothing and reads no key.
//
// With KESTROVA_PROBE_CONSOLE set it runs on the real console instead, to show what crosses
// a hand-off at a terminal. It logs "<name> start handoff=set|unset" as it starts, then
// (`velb` after waiting KESTROVA_PROBE_GAP_MS, the gap a slow start leaves) takes the
// terminal and logs "<name> console handoff=set|unset". `vela` reads one key, logs
// "vela took=<key> more=<0|1>" (1: keys read after it are held) and hands off; `velb` reads
// keys up to a 'z' or the end of the input, logs "velb keys=<key> <key> ...", and ends.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/posix_console.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/posix_hand_off.hpp"
#include "platform/posix_process_host.hpp"
#include "runtime/program_end.hpp"
#include "runtime/run_time_error.hpp"
#include "runtime/runtime.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class NoTerminal : public Terminal, public Keyboard {
public:
    void present(const CellGrid&) override {}
    void invalidate() override {}
    void bell() override {}
    std::optional<Position> cursorPosition() override { return std::nullopt; }
    void suspend() override {}
    void resume() override {}
    void release() override {}
    void handOff() override {}
    Key nextKey() override { return Key{KeyKind::EndOfInput, 0}; }
    void discardPending() override {}
};

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

int descriptorsOnProbeFile() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).filename() == "PROBE.DAT" && !error) ++count;
    }
    return count;
}

int linesIn(const std::string& path) {
    std::ifstream in(path);
    return static_cast<int>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

void logLine(const std::string& line) {
    std::ofstream(variable("KESTROVA_PROBE_LOG"), std::ios::app) << line << "\n";
}

std::string handOffNow() { return std::getenv(handOffVariable) ? "set" : "unset"; }

std::string keyText(const Key& key) {
    if (key.kind == KeyKind::Byte && key.byte > ' ' && key.byte < 127)
        return std::string(1, static_cast<char>(key.byte));
    if (key.kind == KeyKind::Break) return "Break";
    return std::to_string(static_cast<int>(key.kind)) + "." + std::to_string(key.byte);
}

[[noreturn]] void runOnConsole(int argc, char** argv, const std::string& self) {
    const bool isVela = self == "vela";
    logLine(self + " start handoff=" + handOffNow());
    if (!isVela) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::atoi(variable("KESTROVA_PROBE_GAP_MS").c_str())));
    }
    PosixConsole console;
    logLine(self + " console handoff=" + handOffNow());
    PosixFileSystem files;
    PosixProcessHost host(argc, argv);
    Runtime runtime(Platform{console, console, files, host}, isVela ? "VELA    " : "VELB    ");
    try {
        if (isVela) {
            const Key key = runtime.readKey();
            logLine("vela took=" + keyText(key) + " more=" + (console.keyPending() ? "1" : "0"));
            runProgram(runtime, "velb.exe");
        }
        std::string keys;
        for (;;) {
            const Key key = runtime.readKey();
            if (key.kind == KeyKind::EndOfInput) break;
            keys += " " + keyText(key);
            if (key == Key{KeyKind::Byte, 'z'}) break;
        }
        logLine("velb keys=" + keys.substr(keys.empty() ? 0 : 1));
    } catch (const RunTimeError& error) {
        reportFatal(runtime, error);
    }
    endProgram(runtime);
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
    using namespace kestrova;
    const std::string self = argc > 0 ? fs::path(argv[0]).filename().string() : "";
    const bool isVela = self == "vela";
    if (std::getenv("KESTROVA_PROBE_CONSOLE") != nullptr) runOnConsole(argc, argv, self);

    NoTerminal console;
    PosixFileSystem files;
    PosixProcessHost host(argc, argv);
    Runtime runtime(Platform{console, console, files, host}, isVela ? "VELA    " : "VELB    ");
    try {
        const std::string log = variable("KESTROVA_PROBE_LOG");
        const int done = linesIn(log);
        {
            std::ofstream out(log, std::ios::app);
            out << self << " pid=" << ::getpid() << " cwd=" << fs::current_path().string()
                << " mark=" << variable("KESTROVA_PROBE_MARK") << " args=";
            for (int i = 1; i < argc; ++i) out << (i > 1 ? "|" : "") << argv[i];
            out << " held=" << descriptorsOnProbeFile() << "\n";
        }
        if (done < std::atoi(variable("KESTROVA_PROBE_HOPS").c_str())) {
            runtime.channels.openInput(1, "PROBE.DAT");
            runProgram(runtime, isVela ? "velb.exe" : "vela.exe");
        }
    } catch (const RunTimeError& error) {
        reportFatal(runtime, error);
    }
    endProgram(runtime);
}
