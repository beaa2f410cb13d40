// runKestrova and runVelcheck. The data files are looked up in the current directory, as the
// guide looks them up, so every command that reads them first enters the data directory.
#include "apps/cli/commands.hpp"

#include <dirent.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "apps/cli/export_format.hpp"
#include "kestrova_version.hpp"
#include "listings/check_report.hpp"
#include "listings/listing_checker.hpp"
#include "listings/listing_export.hpp"
#include "museum/all_listings.hpp"
#include "museum/listing_names.hpp"
#include "runtime/platform/posix_file_system.hpp"

namespace kestrova {
namespace {

// Exit statuses of the commands; a listing the guide would stop on ends with the guide's error
// number instead.
constexpr int success = 0;
constexpr int nothingFound = 1;
constexpr int usageError = 2;
constexpr int guideNotStarted = 1;
// Of the data checker.
constexpr int checkClean = 0;
constexpr int checkProblems = 1;
constexpr int checkUnreadableDirectory = 2;

void write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string allNames() {
    std::string names;
    for (const NamedListing& named : namedListings) {
        if (!names.empty()) names += ", ";
        names += named.name;
    }
    return names;
}

int reportUsageError(std::string_view program, const std::string& what) {
    std::fprintf(stderr, "%.*s: %s\nRun '%.*s --help' for the usage.\n",
                 static_cast<int>(program.size()), program.data(), what.c_str(),
                 static_cast<int>(program.size()), program.data());
    return usageError;
}

// The listings the names stand for, each once, in the order first named; nothing after an
// unknown or ambiguous name, which is reported.
std::optional<std::vector<const NamedListing*>> resolveNames(
    const std::vector<std::string>& names) {
    std::vector<const NamedListing*> listings;
    for (const std::string& name : names) {
        const NameMatch match = matchListingName(name);
        if (match.listings.empty()) {
            std::string what;
            if (match.candidates.empty()) {
                what = "no listing is named \"" + name + "\"";
            } else {
                what = "\"" + name + "\" names more than one listing:";
                for (std::string_view candidate : match.candidates)
                    what += std::string(candidate == match.candidates.front() ? " " : ", ") +
                            std::string(candidate);
            }
            std::fprintf(stderr, "kestrova: %s\nThe listings are: %s\n", what.c_str(),
                         allNames().c_str());
            return std::nullopt;
        }
        for (const NamedListing* listing : match.listings)
            if (std::find(listings.begin(), listings.end(), listing) == listings.end())
                listings.push_back(listing);
    }
    return listings;
}

bool enterDataDirectory(const std::string& directory) {
    if (chdir(directory.c_str()) == 0) return true;
    std::fprintf(stderr, "kestrova: cannot use the data directory %s: %s\n", directory.c_str(),
                 std::strerror(errno));
    return false;
}

// The guide's message with the data file's name, as the guide would stop with it.
void reportLoadFailure(const NamedListing& listing, const LoadFailure& failure,
                       std::string_view how) {
    std::fprintf(stderr, "kestrova: %.*s%.*s: %.*s: %s\n", static_cast<int>(listing.name.size()),
                 listing.name.data(), static_cast<int>(how.size()), how.data(),
                 static_cast<int>(failure.message.size()), failure.message.data(),
                 failure.file.c_str());
}

int listCommand(const OutputFormat& format) {
    write(format.listings(namedListings));
    return success;
}

int showCommand(const std::vector<std::string>& names, const OutputFormat& format,
                const std::string& dataDirectory) {
    const auto listings = resolveNames(names);
    if (!listings) return usageError;
    if (!enterDataDirectory(dataDirectory)) return usageError;
    PosixFileSystem files;
    std::vector<ListingRecords> shown;
    for (const NamedListing* listing : *listings) {
        LoadResult loaded = loadListing(files, *listing->def);
        if (const auto* failure = std::get_if<LoadFailure>(&loaded)) {
            reportLoadFailure(*listing, *failure, "");
            return failure->number;
        }
        shown.push_back({listing, std::move(std::get<std::vector<ListingRecord>>(loaded))});
    }
    write(format.records(shown));
    return success;
}

int searchCommand(const std::vector<std::string>& arguments, const std::string& in,
                  const OutputFormat& format, const std::string& dataDirectory) {
    std::vector<std::vector<std::string>> phrases;
    for (const std::string& argument : arguments)
        if (std::vector<std::string> words = searchWords(argument); !words.empty())
            phrases.push_back(std::move(words));
    if (phrases.empty()) return reportUsageError("kestrova", "search needs a word to look for");
    std::vector<const NamedListing*> listings;
    if (in.empty()) {
        for (const NamedListing& named : namedListings) listings.push_back(&named);
    } else {
        const auto named = resolveNames({in});
        if (!named) return usageError;
        listings = *named;
    }
    if (!enterDataDirectory(dataDirectory)) return usageError;

    PosixFileSystem files;
    std::vector<ListingRecords> found;
    int firstFailure = 0;
    for (const NamedListing* listing : listings) {
        LoadResult loaded = loadListing(files, *listing->def);
        if (const auto* failure = std::get_if<LoadFailure>(&loaded)) {
            reportLoadFailure(*listing, *failure, " not searched");
            if (firstFailure == 0) firstFailure = failure->number;
            continue;
        }
        ListingRecords hits{listing, {}};
        for (ListingRecord& record : std::get<std::vector<ListingRecord>>(loaded))
            if (holdsEveryPhrase(record, phrases)) hits.records.push_back(std::move(record));
        if (!hits.records.empty()) found.push_back(std::move(hits));
    }
    write(format.records(found));
    if (firstFailure != 0) return firstFailure;
    return found.empty() ? nothingFound : success;
}

// Starts the guide in the data directory, in place of this program. The guide hands over
// between its two programs in its current directory, so a data directory other than the
// guide's own needs them there too.
int startGuide(const std::string& guide, const std::string& dataDirectory) {
    const std::string program = dataDirectory == guide
                                    ? std::string("./vela")
                                    : (std::filesystem::absolute(guide) / "vela").string();
    if (chdir(dataDirectory.c_str()) != 0) {
        std::fprintf(stderr, "kestrova: cannot change to %s: %s\n", dataDirectory.c_str(),
                     std::strerror(errno));
        return guideNotStarted;
    }
    std::vector<char*> arguments{const_cast<char*>(program.c_str()), nullptr};
    execv(program.c_str(), arguments.data());
    std::fprintf(stderr, "kestrova: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return guideNotStarted;
}

std::vector<std::string> formatNames() {
    std::vector<std::string> names;
    for (const OutputFormat& format : outputFormats) names.emplace_back(format.name);
    return names;
}

std::string kestrovaUsage(const std::string& guide) {
    std::string formats;
    for (const std::string& name : formatNames()) formats += (formats.empty() ? "" : "|") + name;
    formats.resize(17, ' ');
    return "Usage: kestrova [--data DIR] [COMMAND]\n"
           "A text-mode visitor's guide to New York City.\n"
           "\n"
           "  kestrova                  start the guide\n"
           "  list                      every listing: its name, title, records and aliases\n"
           "  show NAME...              the records of listings (a unique prefix will do)\n"
           "  search WORD...            the records with every word in name, address or note\n"
           "  check [DIR]               check the data files, as velcheck does\n"
           "  --format " +
           formats + "how list, show and search write (default " + formats.substr(0, 4) +
           ")\n"
           "  --in NAME                 search this listing only\n"
           "  --data DIR                the data directory (default: the guide's folder)\n"
           "  --help                    print this help and end\n"
           "  --version                 print the version and end\n"
           "  --list-formats            print the output formats, one a line, and end\n"
           "\n"
           "search ends with 0 when it finds a record, 1 when it finds none, 2 for a usage\n"
           "error; a listing the guide would stop on ends a command with the guide's error\n"
           "number. See kestrova(1).\n"
           "The guide's folder: " +
           guide + "\n";
}

const char* velcheckUsage =
    "Usage: velcheck [DIR]\n"
    "Reads the data files of every listing in DIR (default: the current directory) as the\n"
    "guide reads them, and reports whether each listing would run and every problem found.\n"
    "\n"
    "  --help       print this help and end\n"
    "  --version    print the version and end\n"
    "\n"
    "Ends with 0 when nothing is wrong, 1 when a problem is found, 2 when the directory cannot\n"
    "be read or for a usage error. See velcheck(1).\n";

// Parses the command line; help and the version are printed here. Returns the status to end
// with when parsing ends the program.
std::optional<int> parse(CLI::App& app, int argc, char** argv, const std::string& usage) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        write(usage);
        return success;
    } catch (const CLI::CallForAllHelp&) {
        write(usage);
        return success;
    } catch (const CLI::CallForVersion& version) {
        write(std::string(version.what()) + "\n");
        return success;
    } catch (const CLI::ParseError& error) {
        return reportUsageError(app.get_name(), error.what());
    }
    return std::nullopt;
}

std::string versionLine(std::string_view program) {
    return std::string(program) + " " + std::string(versionNumber);
}

}  // namespace

std::string guideDirectory() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    const fs::path here = error ? fs::current_path(error) : executable.parent_path();
    if (fs::equivalent(here, KESTROVA_BUILD_BIN_DIR, error)) return KESTROVA_BUILD_GUIDE_DIR;
    return (here / KESTROVA_RELATIVE_GUIDE_DIR).lexically_normal().string();
}

int checkDataDirectory(const std::string& directory, std::string_view program) {
    // The guide looks its data files up in the current directory, so the checker reads them
    // from there too.
    DIR* entries = opendir(directory.c_str());
    if (entries == nullptr || chdir(directory.c_str()) != 0) {
        std::fprintf(stderr, "%.*s: cannot read the directory %s: %s\n",
                     static_cast<int>(program.size()), program.data(), directory.c_str(),
                     std::strerror(errno));
        if (entries != nullptr) closedir(entries);
        return checkUnreadableDirectory;
    }
    closedir(entries);

    PosixFileSystem files;
    const CheckReport report = checkListings(files, allListings);
    write("Data files in " + files.currentDirectory() + "\n\n" + formatReport(report));
    return report.clean() ? checkClean : checkProblems;
}

int runKestrova(int argc, char** argv) {
    const std::string guide = guideDirectory();
    CLI::App app{"A text-mode visitor's guide to New York City", "kestrova"};
    app.set_version_flag("--version", versionLine("kestrova"));
    app.require_subcommand(0, 1);
    std::string dataDirectory;
    app.add_option("--data", dataDirectory, "the data directory")->type_name("DIR");

    std::string format(outputFormats.front().name);
    bool listFormats = false;
    app.add_flag("--list-formats", listFormats, "the output formats");

    CLI::App* list = app.add_subcommand("list", "every listing");
    list->add_option("--format", format, "the output format")->check(CLI::IsMember(formatNames()));
    CLI::App* show = app.add_subcommand("show", "the records of listings");
    std::vector<std::string> names;
    show->add_option("NAME", names, "a listing")->required();
    show->add_option("--format", format, "the output format")->check(CLI::IsMember(formatNames()));
    CLI::App* search = app.add_subcommand("search", "the records holding words");
    std::vector<std::string> words;
    search->add_option("WORD", words, "a word to look for")->required();
    std::string in;
    search->add_option("--in", in, "a listing")->type_name("NAME");
    search->add_option("--format", format, "the output format")
        ->check(CLI::IsMember(formatNames()));
    CLI::App* check = app.add_subcommand("check", "check the data files");
    std::string checkDirectory;
    check->add_option("DIR", checkDirectory, "the data directory");
    for (CLI::App* command : {list, show, search, check}) command->fallthrough();

    if (const std::optional<int> ended = parse(app, argc, argv, kestrovaUsage(guide)))
        return *ended;
    if (listFormats) {
        std::string text;
        for (const std::string& name : formatNames()) text += name + "\n";
        write(text);
        return success;
    }
    const std::string data = dataDirectory.empty() ? guide : dataDirectory;
    const OutputFormat& exportFormat = *outputFormatNamed(format);
    if (list->parsed()) return listCommand(exportFormat);
    if (show->parsed()) return showCommand(names, exportFormat, data);
    if (search->parsed()) return searchCommand(words, in, exportFormat, data);
    if (check->parsed())
        return checkDataDirectory(checkDirectory.empty() ? data : checkDirectory, "kestrova");
    return startGuide(guide, data);
}

int runVelcheck(int argc, char** argv) {
    CLI::App app{"The guide's data checker", "velcheck"};
    app.set_version_flag("--version", versionLine("velcheck"));
    std::string directory = ".";
    app.add_option("DIR", directory, "the data directory");
    if (const std::optional<int> ended = parse(app, argc, argv, velcheckUsage)) return *ended;
    return checkDataDirectory(directory, "velcheck");
}

}  // namespace kestrova
