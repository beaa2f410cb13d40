#include "platform/terminfo_entry_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace kestrova {

namespace {

// The folders terminfo looks in for an entry, in its order: TERMINFO, ~/.terminfo, each of
// TERMINFO_DIRS (an empty one is the system folder), then the system folders.
std::vector<std::string> entryFolders() {
    constexpr const char* systemFolder = "/usr/share/terminfo";
    std::vector<std::string> folders;
    if (const char* dir = std::getenv("TERMINFO")) folders.emplace_back(dir);
    if (const char* home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.terminfo");
    if (const char* variable = std::getenv("TERMINFO_DIRS")) {
        const std::string_view dirs = variable;
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = dirs.find(':', start);
            const std::string dir(dirs.substr(start, colon - start));
            folders.push_back(dir.empty() ? systemFolder : dir);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", systemFolder}) folders.push_back(dir);
    return folders;
}

// The header of a compiled entry: its magic number (16-bit or 32-bit numbers), then the sizes
// of the names, the flags, the numbers, the string offsets and the string table; the flags
// follow the names, gn the seventh of them.
constexpr int legacyMagic = 0432, wideMagic = 01036;
constexpr std::size_t headerBytes = 12;
constexpr std::size_t genericFlag = 6;

EntryFileKind compiledEntryKind(const std::string& path) {
    // Not blocking: were it swapped for a FIFO since it was looked at, the open returns at once.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return EntryFileKind::Broken;
    struct stat info {};
    unsigned char header[headerBytes];
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const bool read = regular && pread(fd, header, sizeof header, 0) == ssize_t{sizeof header};
    auto field = [&](std::size_t n) { return header[2 * n] | (header[2 * n + 1] << 8); };
    EntryFileKind kind = regular ? EntryFileKind::Broken : EntryFileKind::NotRegular;
    if (read && (field(0) == legacyMagic || field(0) == wideMagic)) {
        const auto size = [&](std::size_t n) {
            const int value = field(n);
            return value >= 0x8000 ? -1L : long{value};  // the sizes are signed
        };
        const long names = size(1), flags = size(2), numbers = size(3), strings = size(4),
                   table = size(5);
        const long numberBytes = field(0) == wideMagic ? 4 : 2;
        const long needed = long{headerBytes} + names + flags + ((names + flags) & 1) +
                            numbers * numberBytes + strings * 2 + table;
        if (names > 0 && flags >= 0 && numbers >= 0 && strings >= 0 && table >= 0 &&
            needed <= info.st_size) {
            unsigned char generic = 0;
            const bool hasFlag =
                flags > long{genericFlag} &&
                pread(fd, &generic, 1, long{headerBytes} + names + long{genericFlag}) == 1;
            kind = hasFlag && generic == 1 ? EntryFileKind::Generic : EntryFileKind::Whole;
        }
    }
    close(fd);
    return kind;
}

}  // namespace

std::vector<EntryFile> entryFiles(const std::string& name) {
    std::vector<EntryFile> files;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return files;
    static constexpr char hex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(name[0]);
    const std::string letter(1, name[0]);
    const std::string hexName{hex[first >> 4], hex[first & 15]};
    for (const std::string& folder : entryFolders()) {
        if (folder.empty()) continue;
        for (const std::string& sub : {letter, hexName}) {
            const std::string path = folder + "/" + sub + "/" + name;
            struct stat info {};
            if (stat(path.c_str(), &info) != 0) continue;
            files.push_back({path, S_ISREG(info.st_mode) ? compiledEntryKind(path)
                                                         : EntryFileKind::NotRegular});
        }
    }
    return files;
}

std::string problemOf(const EntryFile& file) {
    switch (file.kind) {
    case EntryFileKind::NotRegular: return file.path + " is not a regular file";
    case EntryFileKind::Broken: return file.path + " is empty, truncated or no terminfo entry";
    case EntryFileKind::Whole:
    case EntryFileKind::Generic: break;
    }
    return file.path + " was refused by terminfo";
}

}  // namespace kestrova
