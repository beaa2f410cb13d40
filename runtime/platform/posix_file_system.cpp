// PosixFileSystem: open, fstat, read and close of data and program files, the matching of
// names without regard to case, and the table of host failures. Never writes, creates or locks.
#include "runtime/platform/posix_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "runtime/run_time_error.hpp"

namespace kestrova {

namespace {

struct HostFailure {
    int hostError;
    int number;
};

// Opening and reading a data file.
constexpr HostFailure fileFailures[] = {
    {ENOENT, errorNumber::
                 fileNotFound},  // missing file (a missing directory is told apart where it is met)
    {EMFILE, errorNumber::fileNotFound},     // no file handle left in the process
    {ENFILE, errorNumber::fileNotFound},     // ... or in the system
    {ENOTDIR, errorNumber::pathNotFound},    // a component of the path is not a directory
    {EBUSY, errorNumber::permissionDenied},  // sharing or lock conflicts
    {ETXTBSY, errorNumber::permissionDenied},
    {EAGAIN,
     errorNumber::permissionDenied},  // a mandatory lock (the descriptor is blocking by then)
    {EACCES, errorNumber::pathFileAccessError},  // access refused
    {EPERM, errorNumber::pathFileAccessError},
    {EISDIR, errorNumber::pathFileAccessError},  // a directory opened as a file
    {ENXIO,
     errorNumber::
         pathFileAccessError},  // a socket, or a device without its driver: not a regular file
    {ENODEV, errorNumber::pathFileAccessError},
    {EIO, errorNumber::deviceIoError},           // the device failed
    {ENOMEDIUM, errorNumber::diskNotReady},      // no medium in the drive
    {EMEDIUMTYPE, errorNumber::diskMediaError},  // a medium of the wrong type
};
constexpr int otherOpenFailure = errorNumber::fileNotFound;
constexpr int otherReadFailure = errorNumber::deviceIoError;
constexpr int notRegularFile = errorNumber::pathFileAccessError;
constexpr int missingDirectory = errorNumber::pathNotFound;

// Looking a program file up before the hand-off.
constexpr HostFailure programFailures[] = {
    {EMFILE, errorNumber::tooManyFiles},  // no file handle free
    {ENFILE, errorNumber::tooManyFiles},
    {EACCES, errorNumber::pathFileAccessError},  // access refused
    {EPERM, errorNumber::pathFileAccessError},
    {EISDIR, errorNumber::pathFileAccessError},
    {ENXIO, errorNumber::pathFileAccessError},
    {ENODEV, errorNumber::pathFileAccessError},
};
constexpr int otherProgramFailure = errorNumber::fileNotFound;
constexpr int notStartable = errorNumber::pathFileAccessError;

int numberOf(int hostError, std::span<const HostFailure> table, int other) {
    for (const HostFailure& f : table)
        if (f.hostError == hostError) return f.number;
    return other;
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

bool sameIgnoringCase(const char* a, const std::string& b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    std::size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    return a[i] == '\0' && i == b.size();
}

// The entry of `directory` that is `name` without regard to case; of several, the first in
// byte order, so the choice is the same every time.
std::optional<std::string> entryIgnoringCase(const std::string& directory,
                                             const std::string& name) {
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(listing)) {
        if (!sameIgnoringCase(entry->d_name, name)) continue;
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

class PosixInputFile : public InputFile {
public:
    explicit PosixInputFile(int fd) : fd_(fd) {}
    ~PosixInputFile() override { ::close(fd_); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    long read(std::uint8_t* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t count = ::read(fd_, buffer, size);
            if (count >= 0) return static_cast<long>(count);
            if (errno == EINTR) continue;
            return -numberOf(errno, fileFailures, otherReadFailure);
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
    if (error == notRegular) return notRegularFile;
    if (error == ENOENT && !parentIsDirectory(path)) return missingDirectory;
    return numberOf(error, fileFailures, otherOpenFailure);
}

ProgramResult PosixFileSystem::findProgram(const std::string& hostPath) {
    std::string path = hostPath;
    int error = 0;
    const int fd = openMatching(path, error);
    if (fd < 0)
        return error == notRegular ? notStartable
                                   : numberOf(error, programFailures, otherProgramFailure);
    ::close(fd);
    if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return notStartable;
    return path;
}

}  // namespace kestrova
