// startGuide: the programs and the data directory checked, the variable set, the exec.
#include "apps/cli/guide_start.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "apps/cli/command_line.hpp"
#include "platform/posix_file_system.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// The guide's programs, as its folder holds them.
constexpr std::string_view guidePrograms[] = {"vela", "velb"};

int refuse(const std::string& what, int error) {
    std::fprintf(stderr, "kestrova: cannot start the guide: %s: %s\n", what.c_str(),
                 std::strerror(error));
    return guideNotStarted;
}

// Whether the directory's entries can be read, as the guide must to find a data file's name
// without regard to case; the errno when not.
int unreadable(const fs::path& directory) {
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return errno;
    ::closedir(listing);
    return 0;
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
    if (const int error = unreadable(data); error != 0)
        return refuse("cannot read " + shownArgument(data.string()), error);

    // The variable crosses every hand-off between the programs, as the environment does.
    if (::setenv(std::string(dataDirectoryVariable).c_str(), data.c_str(), 1) != 0)
        return refuse("cannot name the data directory " + shownArgument(data.string()), errno);
    if (::chdir(guide.c_str()) != 0)
        return refuse("cannot enter " + shownArgument(guide.string()), errno);
    char program[] = "./vela";
    char* arguments[] = {program, nullptr};
    ::execv(program, arguments);
    return refuse(shownArgument((guide / "vela").string()), errno);
}

}  // namespace kestrova
