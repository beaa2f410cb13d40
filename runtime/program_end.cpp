// The ends of a program: the error report and its pause, the normal end, the break end, and
// the hand-off to the other program with its loader messages. Each ends the process.
#include "runtime/program_end.hpp"

#include <cstdlib>
#include <string>

#include "runtime/data_channel.hpp"
#include "runtime/refusal_error.hpp"
#include "runtime/runtime.hpp"
#include "terminal/ascii.hpp"

namespace kestrova {

namespace {

constexpr std::string_view lineEndBytes = "\r\n";
constexpr std::string_view inText = " in ";
constexpr std::string_view moduleText = "module ";
constexpr std::string_view atAddressText = " at address ";
constexpr std::string_view pauseText = "Hit any key to return to system";
constexpr std::string_view breakText = "*Break*";
// The short wait before the keys typed so far are discarded.
constexpr int pauseWaitMs = 200;

constexpr int normalEndStatus = 0;
constexpr int breakStatus = 0;
constexpr int failedLoadStatus = 255;
constexpr int noRoomForLoaderStatus = 8;

// A program file name without an extension stands for this one; the host's executables
// usually have none.
constexpr std::string_view programExtension = ".EXE";

struct LoaderRefusal {
    Refusal refusal;
    std::string_view message;
};
constexpr std::string_view badFormat = "\r\nrun-time error R6006\r\n- bad format on exec\r\n";
constexpr std::string_view badEnvironment =
    "\r\nrun-time error R6007\r\n- bad environment on exec\r\n";
constexpr std::string_view notEnoughMemory =
    "\r\nrun-time error R6005\r\n- not enough memory on exec\r\n";
constexpr LoaderRefusal loaderRefusals[] = {
    {Refusal::BadFormat, badFormat},
    {Refusal::ArgumentsTooLong, badEnvironment},
};
// Every other refusal, lack of memory included.
constexpr std::string_view otherRefusal = notEnoughMemory;

std::string_view loaderMessage(Refusal refusal) {
    for (const LoaderRefusal& r : loaderRefusals)
        if (r.refusal == refusal) return r.message;
    return otherRefusal;
}

// What a program end writes goes to standard output: through the screen model when that is
// the terminal, so that model and terminal agree, else to the file or pipe as it is.
void write(Runtime& runtime, std::string_view bytes) {
    if (runtime.host().standardOutputIsConsole()) runtime.screen.writeBytes(bytes);
    else runtime.host().writeStandardOutput(bytes);
}

void endLine(Runtime& runtime) {
    if (runtime.host().standardOutputIsConsole()) runtime.screen.lineEnd();
    else runtime.host().writeStandardOutput(lineEndBytes);
}

// Only at the terminal: a key pressed before the request was shown, or during the short wait
// after it, does not end the pause.
void errorPause(Runtime& runtime) {
    ProcessHost& host = runtime.host();
    if (!host.standardInputIsConsole() || !host.standardOutputIsConsole()) return;
    runtime.screen.lineEnd();
    runtime.screen.writeBytes(pauseText);
    runtime.present();
    host.pauseMs(pauseWaitMs);
    runtime.keyboard().discardPending();
    runtime.readKey();  // not echoed, not kept; the end of the input ends it too
    runtime.screen.lineEnd();
}

// Keys typed for the program while it ended (during a closing notice, after the key that
// ended the pause) are dropped, so that none reaches whatever reads the terminal next.
void discardTypedKeys(Runtime& runtime) {
    if (runtime.host().standardInputIsConsole()) runtime.keyboard().discardPending();
}

[[noreturn]] void giveBackAndExit(Runtime& runtime, int status, std::string_view note = {}) {
    runtime.present();
    discardTypedKeys(runtime);
    runtime.terminal().release();
    if (!note.empty()) runtime.host().writeStandardError(note);
    runtime.host().exit(status);
    std::abort();  // a host's exit does not return
}

bool endsWithExtension(std::string_view name) {
    if (name.size() < programExtension.size()) return false;
    const std::string_view tail = name.substr(name.size() - programExtension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (ascii::toUpper(tail[i]) != programExtension[i]) return false;
    }
    return true;
}

// The lookup for a resolved program path: its directory, and its last part with ".EXE" added
// when that has no extension. A name with ".EXE" is the host's executable of the same name
// with or without it, the name as written first.
ProgramLookup programLookup(const std::string& hostPath) {
    const std::size_t slash = hostPath.find_last_of('/');
    ProgramLookup lookup;
    if (slash == std::string::npos) {
        lookup.directory = ".";
    } else {
        lookup.directory = slash == 0 ? "/" : hostPath.substr(0, slash);
    }
    std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    // The root itself: the directory's own entry, which is no program.
    if (name.empty()) name = ".";
    if (name.find('.') == std::string::npos) name += programExtension;
    lookup.names.push_back(name);
    if (endsWithExtension(name) && name.size() > programExtension.size())
        lookup.names.push_back(name.substr(0, name.size() - programExtension.size()));
    return lookup;
}

}  // namespace

void reportFatal(Runtime& runtime, const RunTimeError& error, std::string_view note) {
    const std::string address = formatAddress(error.site);
    const std::string_view message =
        error.message.empty() ? errorMessage(error.number) : error.message;
    endLine(runtime);
    for (std::string_view piece : {message, inText, moduleText, runtime.moduleName(), atAddressText,
                                   std::string_view(address)})
        write(runtime, piece);
    endLine(runtime);
    runtime.channels.closeAll();
    errorPause(runtime);
    // Whatever started the guide learns that it failed, and why.
    giveBackAndExit(runtime, error.number, note);
}

void endProgram(Runtime& runtime) {
    runtime.channels.closeAll();
    giveBackAndExit(runtime, normalEndStatus);
}

void endOnBreak(Runtime& runtime) {
    runtime.keyboard().discardPending();
    write(runtime, breakText);
    runtime.channels.closeAll();
    // A break typed while the terminal shows no screen (the window too small) asks to leave at
    // once: a pause there would wait for a key after a request nobody can see.
    if (runtime.terminal().showsScreen()) errorPause(runtime);
    giveBackAndExit(runtime, breakStatus);
}

void runProgram(Runtime& runtime, std::string_view fileName, CallSite where) {
    // While the running program is intact, every failure is its own fatal error.
    const ResolvedName resolved =
        resolveFileName(fileName, runtime.files().currentDirectory(), where);
    const ProgramResult found = runtime.files().findProgram(programLookup(resolved.hostPath));
    if (const Refusal* refusal = std::get_if<Refusal>(&found))
        raiseError(errorNumberOf(*refusal, FileAction::FindingProgram), where);

    // From here the running program is given up: the screen keeps what it shows, and the
    // terminal, with the keys typed ahead, goes to the program started where that is one of
    // this build's; any other program gets the terminal as the user had it.
    runtime.channels.closeAll();
    runtime.present();
    ProcessHost& host = runtime.host();
    const std::string& program = std::get<std::string>(found);
    if (host.takesHandOff(program)) runtime.terminal().handOff();
    else runtime.terminal().release();
    const Refusal refusal = host.replaceWith(program);
    // No program is left: the terminal goes back to the user, without the keys typed for it.
    runtime.terminal().release();
    discardTypedKeys(runtime);
    if (refusal == Refusal::NoRoomForCall) host.exit(noRoomForLoaderStatus);
    host.writeStandardOutput(loaderMessage(refusal));
    host.exit(failedLoadStatus);
    std::abort();  // a host's exit does not return
}

}  // namespace kestrova
