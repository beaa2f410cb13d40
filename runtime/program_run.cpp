// runOnPlatform: the program's only catch. Every end goes through program_end; nothing here
// writes to the terminal itself.
#include "runtime/program_run.hpp"

#include "runtime/program_end.hpp"
#include "terminal/ascii.hpp"

namespace kestrova {

namespace {

// Said after the file of a fatal error: the guide stops at the first problem, the checker
// reads on.
constexpr std::string_view checkerHint = "; velcheck lists every problem of the data files\n";

}  // namespace

std::string fatalDataNote(std::string_view moduleName, const RunTimeError& error,
                          ListingOfFile listingOf) {
    if (error.file.empty()) return {};
    const std::size_t end = moduleName.find_last_not_of(' ');
    std::string note =
        ascii::toLower(moduleName.substr(0, end == std::string_view::npos ? 0 : end + 1));
    note += ": ";
    if (const std::string_view listing = listingOf != nullptr ? listingOf(error.file) : "";
        !listing.empty())
        note.append(listing).append(": ");
    note.append(error.message.empty() ? errorMessage(error.number) : error.message);
    note += ": " + error.file;
    if (error.record > 0) note += ", record " + std::to_string(error.record);
    return note.append(checkerHint);
}

void runOnPlatform(Platform platform, std::string_view moduleName, void (*body)(Runtime&),
                   ListingOfFile listingOf) {
    Runtime runtime(platform, moduleName);
    // The program starts where the cursor stands: an error report before the first clear
    // appears below what the shell left there.
    runtime.screen.takeCursorAtStart(platform.terminal.cursorPosition().value_or(Position{1, 1}));
    try {
        body(runtime);
    } catch (const RunTimeError& error) {
        reportFatal(runtime, error, fatalDataNote(moduleName, error, listingOf));
    }
    endProgram(runtime);
}

}  // namespace kestrova
