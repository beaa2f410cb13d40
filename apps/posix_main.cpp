// runPosixProgram: the POSIX platform objects of one process, handed to runOnPlatform.
#include "apps/posix_main.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "listings/all_listings.hpp"
#include "platform/posix_console.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/posix_process_host.hpp"
#include "platform/terminfo_capabilities.hpp"
#include "runtime/program_run.hpp"
#include "terminal/ascii.hpp"

namespace kestrova {

namespace {

// A standard stream the program was started without is opened on /dev/null before anything
// else is opened, so that no later descriptor (the console's signal pipe, a data file) takes
// its number: a closed standard input then simply ends at once.
void fillClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// The exit status of a program started on a terminal it cannot draw on.
constexpr int noFullScreenStatus = 1;

// The folder the data files are read from when the environment names one (the launcher's
// --data); the current directory otherwise, as for the program files.
std::optional<std::string> namedDataDirectory() {
    const char* named = std::getenv(std::string(dataDirectoryVariable).c_str());
    if (named == nullptr || named[0] == '\0') return std::nullopt;
    return std::string(named);
}

// The short name of the listing that reads the data file, as the launcher names it.
std::string_view listingOfFile(std::string_view file) {
    for (const NamedListing& named : namedListings)
        for (FileRole role : fileRoles)
            if (named.def->hasFile(role) && ascii::equalIgnoringCase(named.def->file(role), file))
                return named.name;
    return {};
}

}  // namespace

int runPosixProgram(int argc, char** argv, std::string_view moduleName, void (*body)(Runtime&)) {
    fillClosedStandardStreams();
    PosixConsole console;
    if (console.cannotDraw()) {
        // One line on standard error, before anything is sent to the terminal.
        const std::string message = refusalMessage(console.capabilities());
        const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
        static_cast<void>(written);
        ::_exit(noFullScreenStatus);
    }
    PosixFileSystem files(namedDataDirectory());
    PosixProcessHost host(argc, argv);
    host.lendTerminal(&console);
    runOnPlatform(Platform{console, console, files, host}, moduleName, body, listingOfFile);
}

}  // namespace kestrova
