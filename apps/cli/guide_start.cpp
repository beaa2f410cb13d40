// startGuide: the programs checked, the private folder of links, its remover, the exec.
#include "apps/cli/guide_start.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "apps/cli/command_line.hpp"
#include "listings/all_listings.hpp"
#include "terminal/ascii.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// The guide's programs, as its folder holds them and as the links name them.
constexpr std::string_view guidePrograms[] = {"vela", "velb"};

int refuse(const std::string& what, int error) {
    std::fprintf(stderr, "kestrova: cannot start the guide: %s: %s\n", what.c_str(),
                 std::strerror(error));
    return guideNotStarted;
}

// Whether the guide may open an entry of this name as a data file: it is the name of a data
// file of some listing, without regard to case, as the guide matches names.
bool isDataFileName(std::string_view entry) {
    for (const ListingDef* def : allListings)
        for (FileRole role : fileRoles)
            if (def->hasFile(role) && ascii::equalIgnoringCase(entry, def->file(role))) return true;
    return false;
}

// The entries of the directory that are data files by name; none when it cannot be read.
std::optional<std::vector<std::string>> dataEntries(const std::string& directory, int& error) {
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) {
        error = errno;
        return std::nullopt;
    }
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(listing))
        if (isDataFileName(entry->d_name)) entries.emplace_back(entry->d_name);
    ::closedir(listing);
    return entries;
}

// Removes the links of the folder, then the folder.
void removeFolder(const std::string& folder) {
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") ::unlinkat(::dirfd(listing), entry->d_name, 0);
        }
        ::closedir(listing);
    }
    ::rmdir(folder.c_str());
}

// A new empty folder of this user's only, in TMPDIR (or /tmp).
std::optional<std::string> makePrivateFolder(int& error) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = base != nullptr && base[0] == '/' ? base : "/tmp";
    pattern += "/kestrova-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = errno;
        return std::nullopt;
    }
    return pattern;
}

// The remover's side: detached from the terminal and from every descriptor of the launcher, it
// watches the process that becomes the guide and removes the folder when it ends. Tells the
// launcher on `ready` that it watches; when it cannot, it ends without a word, and the
// launcher sees the pipe close.
[[noreturn]] void removeWhenEnded(pid_t guide, const std::string& folder, int ready) {
    for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
        ::signal(number, SIG_IGN);
    if (ready != 3 && (::dup2(ready, 3) < 0 || ::close(ready) != 0)) ::_exit(1);
    ::close_range(4, ~0U, 0);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        if (null != fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
    if (::chdir("/") != 0) ::_exit(1);
    ::prctl(PR_SET_NAME, "kestrova-tidy");

    const int watched = static_cast<int>(::syscall(SYS_pidfd_open, guide, 0));
    if (watched < 0 || ::write(3, "r", 1) != 1) ::_exit(1);
    ::close(3);
    pollfd end{watched, POLLIN, 0};
    while (::poll(&end, 1, -1) < 0 && errno == EINTR) {}
    removeFolder(folder);
    ::_exit(0);
}

// Starts the remover as a grandchild in a session of its own, so that it is no child of the
// guide and no member of the terminal's job. Returns 0 once it watches, else an errno.
int startRemover(const std::string& folder) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return errno;
    const pid_t guide = ::getpid();
    const pid_t first = ::fork();
    if (first < 0) {
        const int error = errno;
        ::close(ready[0]);
        ::close(ready[1]);
        return error;
    }
    if (first == 0) {
        ::close(ready[0]);
        ::setsid();
        const pid_t second = ::fork();
        if (second != 0) ::_exit(second < 0 ? 1 : 0);
        removeWhenEnded(guide, folder, ready[1]);
    }
    ::close(ready[1]);
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {}
    char answer = 0;
    ssize_t count;
    do count = ::read(ready[0], &answer, 1);
    while (count < 0 && errno == EINTR);
    ::close(ready[0]);
    return count == 1 ? 0 : ENOSYS;
}

// The folder the guide runs in for a data directory other than its own: links to the guide's
// programs and to the directory's data files, each under the entry's own name. Returns the
// status to end with when it cannot be made; the folder is gone again then.
std::optional<int> makeLinkFolder(const fs::path& guide, const fs::path& data,
                                  std::string& folder) {
    int error = 0;
    const std::optional<std::vector<std::string>> entries = dataEntries(data.string(), error);
    if (!entries) return refuse("cannot read " + shownArgument(data.string()), error);
    const std::optional<std::string> made = makePrivateFolder(error);
    if (!made) return refuse("cannot make a folder for it", error);
    folder = *made;

    std::vector<std::pair<fs::path, std::string>> links;
    for (std::string_view program : guidePrograms)
        links.emplace_back(guide / program, std::string(program));
    for (const std::string& entry : *entries) links.emplace_back(data / entry, entry);
    for (const auto& [target, name] : links) {
        if (::symlink(target.c_str(), (fs::path(folder) / name).c_str()) != 0) {
            error = errno;
            removeFolder(folder);
            return refuse("cannot link " + shownArgument(target.string()), error);
        }
    }
    if (const int failed = startRemover(folder); failed != 0) {
        removeFolder(folder);
        return refuse("cannot watch for its end to remove " + shownArgument(folder), failed);
    }
    return std::nullopt;
}

}  // namespace

int startGuide(const std::string& guideDirectory, const std::string& dataDirectory) {
    std::error_code ignored;
    const fs::path guide = fs::absolute(guideDirectory, ignored);
    const fs::path data = fs::absolute(dataDirectory, ignored);
    for (std::string_view program : guidePrograms) {
        const fs::path path = guide / program;
        if (::access(path.c_str(), X_OK) != 0) return refuse(shownArgument(path.string()), errno);
    }

    std::string folder = guide.string();
    if (!fs::equivalent(guide, data, ignored))
        if (const std::optional<int> refused = makeLinkFolder(guide, data, folder)) return *refused;

    if (::chdir(folder.c_str()) != 0) return refuse("cannot enter " + shownArgument(folder), errno);
    char program[] = "./vela";
    char* arguments[] = {program, nullptr};
    ::execv(program, arguments);
    return refuse(shownArgument((fs::path(folder) / "vela").string()), errno);
}

}  // namespace kestrova
