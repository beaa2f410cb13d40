// The tables of kestrova's and velcheck's command lines and what each command does. The data
// files are looked up in the current directory, as the guide looks them up, so every command
// that reads them first enters the data directory.
#include "apps/cli/commands.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "apps/cli/guide_start.hpp"
#include "apps/cli/standard_output.hpp"
#include "kestrova_version.hpp"
#include "listings/all_listings.hpp"
#include "listings/check_report.hpp"
#include "listings/listing_checker.hpp"
#include "listings/listing_export.hpp"
#include "listings/listing_names.hpp"
#include "platform/posix_file_system.hpp"

namespace kestrova {
namespace {

// Exit statuses of the commands; a listing the guide would stop on ends with the guide's error
// number instead.
constexpr int success = 0;
constexpr int nothingFound = 1;
constexpr int usageError = 2;
// Of the data checker.
constexpr int checkClean = 0;
constexpr int checkProblems = 1;
constexpr int checkUnreadableDirectory = 2;

constexpr std::string_view kestrovaName = "kestrova";

std::vector<std::string_view> formatNames() {
    std::vector<std::string_view> names;
    for (const OutputFormat& format : outputFormats) names.push_back(format.name);
    return names;
}

const OutputFormat& formatOf(const CommandLine& line) {
    return *outputFormatNamed(line.valueOr(OptionKey::Format, outputFormats.front().name));
}

std::string allNames() {
    std::vector<std::string_view> names;
    for (const NamedListing& named : namedListings) names.push_back(named.name);
    return inWords(names, ", ");
}

void reportUsageError(std::string_view program, std::string_view command, const std::string& what) {
    std::string help(program);
    if (!command.empty()) help.append(" ").append(command);
    help += " --help";
    std::fprintf(stderr, "%.*s: %s\nRun '%s' for the usage.\n", static_cast<int>(program.size()),
                 program.data(), what.c_str(), help.c_str());
}

// The listings the names stand for, each once, in the order first named; nothing after an
// unknown or ambiguous name, which is reported.
std::optional<std::vector<const NamedListing*>> resolveNames(std::span<const std::string> names) {
    std::vector<const NamedListing*> listings;
    for (const std::string& name : names) {
        const NameMatch match = matchListingName(name);
        if (match.listings.empty()) {
            std::string what;
            if (match.candidates.empty()) what = "no listing is named " + shownArgument(name);
            else
                what = shownArgument(name) +
                       " names more than one listing: " + inWords(match.candidates, ", ");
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

// Says why the directory cannot be the data directory; returns false, what the callers return.
bool reportUnusableDataDirectory(const std::string& directory, int error) {
    std::fprintf(stderr, "kestrova: cannot use the data directory %s: %s\n",
                 shownArgument(directory).c_str(), std::strerror(error));
    return false;
}

// Whether the directory can be the data directory: it exists and is a directory. Says why not.
bool usableDataDirectory(const std::string& directory) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0)
        return reportUnusableDataDirectory(directory, errno);
    if (!S_ISDIR(status.st_mode)) return reportUnusableDataDirectory(directory, ENOTDIR);
    return true;
}

bool enterDataDirectory(const std::string& directory) {
    return ::chdir(directory.c_str()) == 0 || reportUnusableDataDirectory(directory, errno);
}

// The folder the guide runs in: the build's guide folder for a launcher that runs from the
// build's bin folder, otherwise share/kestrova beside the bin folder the launcher is installed in.
std::string guideDirectory() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    const fs::path here = error ? fs::current_path(error) : executable.parent_path();
    if (fs::equivalent(here, KESTROVA_BUILD_BIN_DIR, error)) return KESTROVA_BUILD_GUIDE_DIR;
    return (here / KESTROVA_RELATIVE_GUIDE_DIR).lexically_normal().string();
}

// The --data directory, else the guide's folder, which is only looked for then.
std::string dataDirectory(const CommandLine& line) {
    return line.has(OptionKey::Data) ? line.valueOr(OptionKey::Data, "") : guideDirectory();
}

// The guide's message with the data file's name, as the guide would stop with it.
void reportLoadFailure(const NamedListing& listing, const LoadFailure& failure,
                       std::string_view how) {
    std::fprintf(stderr, "kestrova: %.*s%.*s: %.*s: %s\n", static_cast<int>(listing.name.size()),
                 listing.name.data(), static_cast<int>(how.size()), how.data(),
                 static_cast<int>(failure.message.size()), failure.message.data(),
                 failure.file.c_str());
}

int listCommand(const CommandLine& line) {
    return endWithOutput(kestrovaName, formatOf(line).listings(namedListings), success);
}

int showCommand(const CommandLine& line) {
    const auto listings = resolveNames(line.operands);
    if (!listings) return usageError;
    if (!enterDataDirectory(dataDirectory(line))) return usageError;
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
    return endWithOutput(kestrovaName, formatOf(line).records(shown), success);
}

int searchCommand(const CommandLine& line) {
    std::vector<std::vector<std::string>> phrases;
    for (const std::string& argument : line.operands)
        if (std::vector<std::string> words = searchWords(argument); !words.empty())
            phrases.push_back(std::move(words));
    if (phrases.empty()) {
        reportUsageError(kestrovaName, "search", "search needs a word to look for");
        return usageError;
    }
    std::vector<const NamedListing*> listings;
    if (!line.has(OptionKey::In)) {
        for (const NamedListing& named : namedListings) listings.push_back(&named);
    } else {
        const std::string in = line.valueOr(OptionKey::In, "");
        const auto named = resolveNames(std::span(&in, 1));
        if (!named) return usageError;
        listings = *named;
    }
    if (!enterDataDirectory(dataDirectory(line))) return usageError;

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
    const int status = firstFailure != 0 ? firstFailure : found.empty() ? nothingFound : success;
    return endWithOutput(kestrovaName, formatOf(line).records(found), status);
}

// The data checker on a directory; `which` follows its name on the report's first line.
int checkDataDirectory(std::string_view program, const std::string& directory,
                       std::string_view which) {
    // The guide looks its data files up in the current directory, so the checker reads them
    // from there too.
    DIR* entries = ::opendir(directory.c_str());
    if (entries == nullptr || ::chdir(directory.c_str()) != 0) {
        std::fprintf(stderr, "%.*s: cannot read the directory %s: %s\n",
                     static_cast<int>(program.size()), program.data(),
                     shownArgument(directory).c_str(), std::strerror(errno));
        if (entries != nullptr) ::closedir(entries);
        return checkUnreadableDirectory;
    }
    ::closedir(entries);

    PosixFileSystem files;
    const CheckReport report = checkListings(files, allListings);
    const std::string heading =
        "Data files in " + escapedText(files.currentDirectory()) + std::string(which) + "\n\n";
    return endWithOutput(program, heading + formatReport(report),
                         report.clean() ? checkClean : checkProblems);
}

// Without a folder, both checkers check the folder every other command reads: the --data
// directory, else the guide's folder.
int checkNamedDirectory(std::string_view program, const CommandLine& line) {
    if (!line.operands.empty()) return checkDataDirectory(program, line.operands[0], "");
    return checkDataDirectory(program, dataDirectory(line),
                              line.has(OptionKey::Data) ? "" : " (the guide's folder)");
}

int checkCommand(const CommandLine& line) { return checkNamedDirectory(kestrovaName, line); }

int velcheckCommand(const CommandLine& line) {
    return checkNamedDirectory(velcheckProgram.name, line);
}

int startCommand(const CommandLine& line) {
    const std::string guide = guideDirectory();
    return startGuide(guide, line.valueOr(OptionKey::Data, guide));
}

// The commands, options and values the bash completion offers, for the completion only.
constexpr OptionDef completionTableOption = {.key = OptionKey::CompletionTable,
                                             .longName = "completion-table",
                                             .help = "print what the completion offers, and end",
                                             .hidden = true};

constexpr OptionDef kestrovaOptions[] = {
    {.key = OptionKey::Data,
     .longName = "data",
     .valueName = "DIR",
     .help = "the data directory (default: the guide's folder)"},
    {.key = OptionKey::Format,
     .longName = "format",
     .valueName = "FORMAT",
     .help = "the output form",
     .commands = {"list", "show", "search"},
     .choices = formatNames},
    {.key = OptionKey::In,
     .longName = "in",
     .valueName = "NAME",
     .help = "search this listing only",
     .commands = {"search"}},
    {.key = OptionKey::Help,
     .longName = "help",
     .shortName = 'h',
     .help = "print the help (of the command given) and end"},
    {.key = OptionKey::Version,
     .longName = "version",
     .shortName = 'V',
     .help = "print the version and end",
     .inCommandHelp = false},
    {.key = OptionKey::ListFormats,
     .longName = "list-formats",
     .help = "print the output forms, one a line, and end",
     .inCommandHelp = false},
    completionTableOption,
};

constexpr CommandDef kestrovaCommands[] = {
    {.name = "list",
     .summary = "every listing: its name, title, records and aliases",
     .description =
         "Prints every listing of the guide, one a line: its name, its title as the guide\n"
         "shows it, its number of records and its aliases, the guide's own words for it\n"
         "(airports; theaters for both theatre listings), which name it too. The text form\n"
         "separates its columns by tabs: kestrova list | column -t -s $'\\t'",
     .run = listCommand},
    {.name = "show",
     .operandName = "NAME",
     .minOperands = 1,
     .maxOperands = manyOperands,
     .summary = "the records of listings (a unique prefix will do)",
     .description =
         "Prints the records of the named listings, in the guide's order. A NAME is a\n"
         "listing's name or alias (see list), or the start of one that names one listing\n"
         "only: kestrova show hot, kestrova show theaters.",
     .run = showCommand},
    {.name = "search",
     .operandName = "WORD",
     .minOperands = 1,
     .maxOperands = manyOperands,
     .summary = "the records with every WORD in name, address or note",
     .description =
         "Prints every record whose name, address or note holds each argument. A word\n"
         "matches at the start of a word (a run of letters and digits), without regard to\n"
         "case; an argument of several words (\"pier 17\") matches them in a row, in one\n"
         "field. Ends with 0 when a record is found, 1 when none is.",
     .run = searchCommand},
    {.name = "check",
     .operandName = "DIR",
     .maxOperands = 1,
     .summary = "check the data files, as velcheck does",
     .description =
         "Reads the data files of every listing in DIR (default: the --data directory,\n"
         "else the guide's folder) as the guide reads them, and reports whether each\n"
         "listing would run and every problem found. Ends with 0 when nothing is wrong,\n"
         "1 when a problem is found, 2 when the directory cannot be read.",
     .run = checkCommand},
};

constexpr OptionDef velcheckOptions[] = {
    {.key = OptionKey::Help,
     .longName = "help",
     .shortName = 'h',
     .help = "print this help and end"},
    {.key = OptionKey::Version,
     .longName = "version",
     .shortName = 'V',
     .help = "print the version and end"},
    completionTableOption,
};

std::string versionLine(std::string_view program) {
    return std::string(program) + " " + std::string(versionNumber) + "\n";
}

// Parses the arguments and runs what they ask for: a usage error, the help, the version, the
// formats, or the command.
int run(const ProgramDef& program, std::span<const std::string> arguments,
        std::string (*helpAfter)()) {
    const auto parsed = parseCommandLine(program, arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        reportUsageError(program.name, error->command ? error->command->name : "", error->message);
        return usageError;
    }
    const CommandLine& line = std::get<CommandLine>(parsed);
    if (line.has(OptionKey::Help)) {
        std::string help = helpText(program, *line.command);
        if (line.command == &program.itself && helpAfter != nullptr) help += helpAfter();
        return endWithOutput(program.name, help, success);
    }
    if (line.has(OptionKey::Version))
        return endWithOutput(program.name, versionLine(program.name), success);
    if (line.has(OptionKey::CompletionTable))
        return endWithOutput(program.name, completionTable(program), success);
    if (line.has(OptionKey::ListFormats)) {
        std::string names;
        for (std::string_view name : formatNames()) names += std::string(name) + "\n";
        return endWithOutput(program.name, names, success);
    }
    if (line.has(OptionKey::Data) && !usableDataDirectory(line.valueOr(OptionKey::Data, "")))
        return usageError;
    return line.command->run(line);
}

std::string guideFolderLine() {
    return "The guide's folder: " + escapedText(guideDirectory()) + "\n";
}

}  // namespace

const ProgramDef kestrovaProgram{
    .name = kestrovaName,
    .purpose = "A text-mode visitor's guide to New York City.",
    .commands = kestrovaCommands,
    .itself = {.description =
                   "Without a command, starts the guide: on the data of --data DIR, if given.",
               .run = startCommand},
    .options = kestrovaOptions,
    .epilogue =
        "Exit status: 0 on success; 1 when search finds nothing, check finds a problem or\n"
        "the guide cannot start; 2 for a usage error, a data directory that cannot be\n"
        "used or a failed write; a listing the guide would stop on ends show and search\n"
        "with the guide's error number. See kestrova(1).",
};

const ProgramDef velcheckProgram{
    .name = "velcheck",
    .purpose = "The guide's data checker.",
    .itself = {.operandName = "DIR",
               .maxOperands = 1,
               .description =
                   "Reads the data files of every listing in DIR (default: the guide's folder)\n"
                   "as the guide reads them, and reports whether each listing would run and every\n"
                   "problem found; the first line names the folder checked.",
               .run = velcheckCommand},
    .options = velcheckOptions,
    .epilogue =
        "Exit status: 0 when nothing is wrong, 1 when a problem is found, 2 when the\n"
        "directory cannot be read, for a usage error or a failed write. See velcheck(1).",
};

int runAsStarted(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const std::string_view started = argc > 0 ? argv[0] : "";
    const std::string_view name = started.substr(started.find_last_of('/') + 1);
    if (name == velcheckProgram.name) return run(velcheckProgram, arguments, nullptr);
    return run(kestrovaProgram, arguments, guideFolderLine);
}

}  // namespace kestrova
