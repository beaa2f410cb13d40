// velcheck: the data checker. Reads every listing of both programs from a data directory (the
// current one unless one is given) exactly as the guide would, and reports what it finds.
// Reads only: never writes, creates or deletes a file.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "listings/check_report.hpp"
#include "listings/listing_checker.hpp"
#include "museum/all_listings.hpp"
#include "runtime/platform/posix_file_system.hpp"

namespace {

// Exit statuses: no problem, a problem in the data, a directory that cannot be read.
constexpr int clean = 0;
constexpr int problemsFound = 1;
constexpr int unreadableDirectory = 2;

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fputs("usage: velcheck [data directory]\n", stderr);
        return unreadableDirectory;
    }
    const std::string directory = argc == 2 ? argv[1] : ".";

    // The guide looks its data files up in the current directory, so the checker reads them
    // from there too.
    DIR* entries = opendir(directory.c_str());
    if (entries == nullptr || chdir(directory.c_str()) != 0) {
        std::fprintf(stderr, "velcheck: cannot read the directory %s: %s\n", directory.c_str(),
                     std::strerror(errno));
        if (entries != nullptr) closedir(entries);
        return unreadableDirectory;
    }
    closedir(entries);

    kestrova::PosixFileSystem files;
    const kestrova::CheckReport report = kestrova::checkListings(files, kestrova::allListings);
    const std::string text =
        "Data files in " + files.currentDirectory() + "\n\n" + kestrova::formatReport(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return report.clean() ? clean : problemsFound;
}
