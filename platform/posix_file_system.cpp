// PosixFileSystem: open, fstat, read and close of data and program files, the matching of
// names without regard to case, and the table of host failures. Never writes, creates or locks.
#include "platform/posix_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "terminal/ascii.hpp"

namespace kestrova {

namespace {

struct HostFailure {
    int hostError;
    Refusal refusal;
};

// Why open, fstat or read refused a file.
constexpr HostFailure fileFailures[] = {
    {ENOENT, Refusal::NotFound},       // a missing directory is told apart where it is met
    {EMFILE, Refusal::NoHandleLeft},   // no file handle left in the process
    {ENFILE, Refusal::NoHandleLeft},   // ... or in the system
    {ENOTDIR, Refusal::PathNotFound},  // a component of the path is not a directory
    {EBUSY, Refusal::InUse},           // sharing or lock conflicts
    {ETXTBSY, Refusal::InUse},
    {EAGAIN, Refusal::InUse},  // a mandatory lock (the descriptor is blocking by then)
    {EACCES, Refusal::NoPermission},
    {EPERM, Refusal::NoPermission},
    {EISDIR, Refusal::NotRegularFile},  // a directory opened as a file
    {ENXIO, Refusal::NotRegularFile},   // a socket, or a device without its driver
    {ENODEV, Refusal::NotRegularFile},
    {EIO, Refusal::DeviceFailed},
    {ENOMEDIUM, Refusal::NoMedium},
    {EMEDIUMTYPE, Refusal::WrongMedium},
};

Refusal refusalOf(int hostError) {
    for (const HostFailure& f : fileFailures)
        if (f.hostError == hostError) return f.refusal;
    return Refusal::Other;
}

// open() reports this for a name that is anything but a regular file.
constexpr int notRegular = -1;

// Opens a host path read-only and close-on-exec without ever blocking (a FIFO without a writer
// would), keeps the descriptor only for a regular file, and makes it blocking again. Returns
// the descriptor, or 0 and the host's errno in `error` (notRegular for any other kind of file).
int openRegular(const std::string& path, int& error) {
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        error = notRegular;
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// The entry of `directory` that is `name` without regard to case; of several, the first in
// byte order, so the choice is the same every time.
std::optional<std::string> entryIgnoringCase(const std::string& directory,
                                             const std::string& name) {
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(listing)) {
        if (!ascii::equalIgnoringCase(entry->d_name, name)) continue;
        if (!found || std::strcmp(entry->d_name, found->c_str()) < 0) found = entry->d_name;
    }
    ::closedir(listing);
    return found;
}

// The host path respelled so that each component that does not exist as written is the
// entry that matches it without regard to case; components that match nothing stay as written.
std::string respelled(const std::string& hostPath) {
    const bool absolute = !hostPath.empty() && hostPath.front() == '/';
    std::string built = absolute ? "" : ".";
    std::size_t start = 0;
    while (start <= hostPath.size()) {
        std::size_t end = hostPath.find('/', start);
        if (end == std::string::npos) end = hostPath.size();
        const std::string component = hostPath.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        const std::string exact = built + "/" + component;
        struct stat status {};
        if (::lstat(exact.c_str(), &status) == 0 || errno != ENOENT) {
            built = exact;
            continue;
        }
        const std::optional<std::string> other =
            entryIgnoringCase(built.empty() ? "/" : built, component);
        built += "/";
        built += other.value_or(component);
    }
    return built.empty() ? "/" : built;
}

// Whether the directory a path names its file in exists as a directory.
bool parentIsDirectory(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string parent =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat status {};
    return ::stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Opens the path as written; when it is not there, the spelling that matches it without
// regard to case. `path` ends as the one tried last.
int openMatching(std::string& path, int& error) {
    int fd = openRegular(path, error);
    if (fd >= 0 || (error != ENOENT && error != ENOTDIR)) return fd;
    std::string other = respelled(path);
    if (other == path) return fd;
    path = std::move(other);
    return openRegular(path, error);
}

// The entry of a directory listing that each name selects: the exact spelling, else the first
// in byte order of those that differ from it only in case. One pass over the listing serves
// every name.
std::vector<std::optional<std::string>> entriesNamed(DIR* listing,
                                                     const std::vector<std::string>& names) {
    std::vector<std::optional<std::string>> found(names.size());
    while (const dirent* entry = ::readdir(listing)) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!ascii::equalIgnoringCase(entry->d_name, names[i])) continue;
            std::optional<std::string>& chosen = found[i];
            const bool exact = names[i] == entry->d_name;
            if (!chosen || exact ||
                (*chosen != names[i] && std::strcmp(entry->d_name, chosen->c_str()) < 0))
                chosen = entry->d_name;
        }
    }
    return found;
}

std::string joined(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

class PosixInputFile : public InputFile {
public:
    explicit PosixInputFile(int fd) : fd_(fd) {}
    ~PosixInputFile() override { ::close(fd_); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    ReadResult read(std::uint8_t* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t count = ::read(fd_, buffer, size);
            if (count >= 0) return ReadResult{static_cast<std::size_t>(count), std::nullopt};
            if (errno == EINTR) continue;
            return ReadResult{0, refusalOf(errno)};
        }
    }

private:
    int fd_;
};

}  // namespace

std::string PosixFileSystem::currentDirectory() {
    char* name = ::getcwd(nullptr, 0);
    if (name == nullptr) return ".";
    std::string directory(name);
    std::free(name);
    return directory;
}

std::string PosixFileSystem::dataDirectory() {
    return dataDirectory_ ? *dataDirectory_ : currentDirectory();
}

OpenResult PosixFileSystem::openRead(const std::string& hostPath) {
    std::string path = hostPath;
    int error = 0;
    const int fd = openMatching(path, error);
    if (fd >= 0) {
        try {
            return std::unique_ptr<InputFile>(std::make_unique<PosixInputFile>(fd));
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    if (error == notRegular) return Refusal::NotRegularFile;
    if (error == ENOENT && !parentIsDirectory(path)) return Refusal::PathNotFound;
    return refusalOf(error);
}

ProgramResult PosixFileSystem::findProgram(const ProgramLookup& lookup) {
    std::string directory = lookup.directory.empty() ? "." : lookup.directory;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr && (errno == ENOENT || errno == ENOTDIR)) {
        if (std::string other = respelled(directory); other != directory) {
            directory = std::move(other);
            listing = ::opendir(directory.c_str());
        }
    }
    // A directory that cannot be listed may still be searched: then each name as written.
    std::vector<std::optional<std::string>> entries(lookup.names.begin(), lookup.names.end());
    if (listing != nullptr) {
        entries = entriesNamed(listing, lookup.names);
        ::closedir(listing);
    }

    // The first name whose entry opens, or is refused for any reason but its absence.
    int error = ENOENT;
    int fd = -1;
    std::string path;
    for (const std::optional<std::string>& entry : entries) {
        if (!entry) continue;
        path = joined(directory, *entry);
        fd = openRegular(path, error);
        if (fd >= 0 || error != ENOENT) break;
    }
    if (fd < 0) return error == notRegular ? Refusal::NotRegularFile : refusalOf(error);
    ::close(fd);
    if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return Refusal::NotExecutable;
    return path;
}

}  // namespace kestrova
