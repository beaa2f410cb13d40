// The command lines of kestrova and velcheck as their tables and the parser read them: options
// wherever they stand, values joined or apart, grouped flags, "--", and every usage error with
// its words; the help written from the tables; arguments shown without their control bytes.
#include "apps/cli/command_line.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "apps/cli/commands.hpp"

namespace kestrova::testing {
namespace {

struct Parsed {
    std::string command;  // "" for the program itself
    std::vector<std::string> operands;
    std::map<OptionKey, std::string> given;
    bool operator==(const Parsed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Parsed& parsed) {
    out << "command '" << parsed.command << "', operands";
    for (const std::string& operand : parsed.operands) out << " '" << operand << "'";
    for (const auto& [key, value] : parsed.given)
        out << ", option " << static_cast<int>(key) << "='" << value << "'";
    return out;
}

// The parse as a value, or the error's words (and the command it names, after a '|').
std::variant<Parsed, std::string> parse(const ProgramDef& program,
                                        const std::vector<std::string>& arguments) {
    const auto result = parseCommandLine(program, arguments);
    if (const auto* error = std::get_if<UsageError>(&result))
        return error->message +
               (error->command ? "|" + std::string(error->command->name) : std::string());
    const CommandLine& line = std::get<CommandLine>(result);
    Parsed parsed{std::string(line.command->name), line.operands, {}};
    for (std::size_t k = 0; k < optionKeyCount; ++k)
        if (line.given[k]) parsed.given[static_cast<OptionKey>(k)] = *line.given[k];
    return parsed;
}

using Key = OptionKey;

TEST(CommandLine, OptionsStandWhereTheUserPutsThem) {
    struct Case {
        std::vector<std::string> arguments;
        Parsed parsed;
    };
    const std::vector<Case> cases = {
        {{}, {"", {}, {}}},
        {{"--data", "/d"}, {"", {}, {{Key::Data, "/d"}}}},
        {{"--format", "csv", "show", "hotels"}, {"show", {"hotels"}, {{Key::Format, "csv"}}}},
        {{"show", "hot", "--format=json", "bus"},
         {"show", {"hot", "bus"}, {{Key::Format, "json"}}}},
        {{"--data=/a", "search", "w", "--in", "parks", "44th", "--data", "/b"},
         {"search", {"w", "44th"}, {{Key::Data, "/b"}, {Key::In, "parks"}}}},  // the last wins
        {{"list", "--format", "csv"}, {"list", {}, {{Key::Format, "csv"}}}},
        {{"check"}, {"check", {}, {}}},
        // After "--" every argument is one, the command's name included.
        {{"search", "--", "-5th", "--in"}, {"search", {"-5th", "--in"}, {}}},
        {{"--", "show", "x"}, {"show", {"x"}, {}}},
        {{"show", "-"}, {"show", {"-"}, {}}},
        {{"show", ""}, {"show", {""}, {}}},
        // Texts that a parser may take apart are given back as they are.
        {{"show", "[a,b]", "--data", "[x]"}, {"show", {"[a,b]"}, {{Key::Data, "[x]"}}}},
        {{"--data=", "list"}, {"list", {}, {{Key::Data, ""}}}},
        {{"--data", "--", "show", "x"}, {"show", {"x"}, {{Key::Data, "--"}}}},
        {{"search", "--", "--format=", "[w]"}, {"search", {"--format=", "[w]"}, {}}},
        // Help and the version need none of the command's arguments.
        {{"show", "--help"}, {"show", {}, {{Key::Help, ""}}}},
        {{"-h", "search"}, {"search", {}, {{Key::Help, ""}}}},
        {{"-hV"}, {"", {}, {{Key::Help, ""}, {Key::Version, ""}}}},
        {{"-V"}, {"", {}, {{Key::Version, ""}}}},
        {{"--list-formats"}, {"", {}, {{Key::ListFormats, ""}}}},
    };
    for (const Case& c : cases) {
        const auto result = parse(kestrovaProgram, c.arguments);
        ASSERT_TRUE(std::holds_alternative<Parsed>(result))
            << ::testing::PrintToString(c.arguments) << ": " << std::get<std::string>(result);
        EXPECT_EQ(std::get<Parsed>(result), c.parsed) << ::testing::PrintToString(c.arguments);
    }
}

TEST(CommandLine, WhatIsNotUnderstoodIsAUsageErrorEvenBesideHelp) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;  // and, after '|', the command whose help it points to
    };
    const std::vector<Case> cases = {
        {{"show", "-hot"}, "unknown option \"-o\" in \"-hot\"|show"},
        {{"-x"}, "unknown option \"-x\""},
        {{"--frob=1", "--help"}, "unknown option \"--frob\""},
        {{"--form", "csv", "list"}, "unknown option \"--form\""},
        {{"--help=yes"}, "option --help takes no value"},
        {{"list", "--version="}, "option --version takes no value|list"},
        {{"-V", "-hx"}, "unknown option \"-x\" in \"-hx\""},
        // The first of several, in the order given.
        {{"search", "-5th", "--frob"}, "unknown option \"-5\" in \"-5th\"|search"},
        {{"--frob", "---x", "show"}, "unknown option \"--frob\""},
        {{"list", "---x", "--help=1"}, "unknown option \"---x\"|list"},
        {{"frob", "--format", "xml", "-x"},
         "unknown command \"frob\"; the commands are list, show, "
         "search and check"},
        {{"show", "--data", "-h5", "-5"}, "unknown option \"-5\"|show"},  // "-h5" is a value
        {{"--format=xml", "frob"}, "unknown FORMAT \"xml\" for --format; it is text, csv or json"},
        {{"frob", "--help"},
         "unknown command \"frob\"; the commands are list, show, search and "
         "check"},
        {{"\xff\xfe"},
         "unknown command \"\\xff\\xfe\"; the commands are list, show, search and "
         "check"},
        {{"show"}, "show needs a NAME|show"},
        {{"--data", "/d", "search"}, "search needs a WORD|search"},
        {{"show", "x", "--format"}, "option --format needs a FORMAT|show"},
        {{"--data"}, "option --data needs a DIR"},
        {{"show", "x", "--format", "xml"},
         "unknown FORMAT \"xml\" for --format; it is text, csv or json|show"},
        {{"list", "--format="}, "unknown FORMAT \"\" for --format; it is text, csv or json|list"},
        {{"list", "--in", "parks"}, "option --in is for search, not for list|list"},
        {{"--in", "parks", "show", "x"}, "option --in is for search, not for show|show"},
        {{"check", "--format", "csv"},
         "option --format is for list, show and search, not for check|check"},
        {{"--format", "csv"}, "option --format needs the command list, show or search"},
        {{"list", "extra"}, "unexpected argument \"extra\"|list"},
        {{"check", "a", "b"}, "unexpected argument \"b\"|check"},
    };
    for (const Case& c : cases) {
        const auto result = parse(kestrovaProgram, c.arguments);
        ASSERT_TRUE(std::holds_alternative<std::string>(result))
            << ::testing::PrintToString(c.arguments) << ": " << std::get<Parsed>(result);
        EXPECT_EQ(std::get<std::string>(result), c.error) << ::testing::PrintToString(c.arguments);
    }
}

TEST(CommandLine, VelcheckTakesOneDirectoryAndItsOwnOptionsOnly) {
    EXPECT_EQ(std::get<Parsed>(parse(velcheckProgram, {})), (Parsed{"", {}, {}}));
    EXPECT_EQ(std::get<Parsed>(parse(velcheckProgram, {"data", "-V"})),
              (Parsed{"", {"data"}, {{Key::Version, ""}}}));
    EXPECT_EQ(std::get<std::string>(parse(velcheckProgram, {"one", "two"})),
              "unexpected argument \"two\"");
    EXPECT_EQ(std::get<std::string>(parse(velcheckProgram, {"--data", "x"})),
              "unknown option \"--data\"");
    EXPECT_EQ(std::get<Parsed>(parse(velcheckProgram, {"check"})),
              (Parsed{"", {"check"}, {}}));  // a folder's name, not a command
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(CommandLine, EachHelpNamesWhatItsCommandTakesWithinEightyColumns) {
    const auto help = [](const ProgramDef& program, std::string_view command) {
        if (command.empty()) return helpText(program, program.itself);
        for (const CommandDef& each : program.commands)
            if (each.name == command) return helpText(program, each);
        return std::string();
    };
    struct Case {
        const ProgramDef* program;
        std::string_view command;
        std::vector<std::string_view> holds;
        std::vector<std::string_view> lacks;
    };
    const std::vector<Case> cases = {
        {&kestrovaProgram,
         "",
         {"Usage: kestrova [OPTION]... [COMMAND [ARGUMENT]...]\n", "\n  list ", "\n  show NAME...",
          "\n  search WORD...", "\n  check [DIR]", "\n  --data DIR", "\n  --in NAME",
          "\n  -h, --help", "\n  -V, --version", "\n  --list-formats",
          "--format FORMAT           the output form: text (the default), csv or json\n"},
         {}},
        {&kestrovaProgram,
         "list",
         {"Usage: kestrova list [OPTION]...\n", "--format FORMAT", "--data DIR", "-h, --help"},
         {"--in", "--version", "  show"}},
        {&kestrovaProgram, "show", {"Usage: kestrova show [OPTION]... NAME...\n"}, {"--in"}},
        {&kestrovaProgram, "search", {"Usage: kestrova search [OPTION]... WORD...\n", "--in"}, {}},
        {&kestrovaProgram, "check", {"Usage: kestrova check [OPTION]... [DIR]\n"}, {"--format"}},
        {&velcheckProgram,
         "",
         {"Usage: velcheck [OPTION]... [DIR]\n", "-h, --help", "-V, --version"},
         {"--data", "COMMAND"}},
    };
    for (const Case& c : cases) {
        const std::string text = help(*c.program, c.command);
        for (std::string_view held : c.holds)
            EXPECT_NE(text.find(held), std::string::npos) << held << " in:\n" << text;
        for (std::string_view lacked : c.lacks)
            EXPECT_EQ(text.find(lacked), std::string::npos) << lacked << " in:\n" << text;
        for (const std::string& line : linesOf(text)) EXPECT_LE(line.size(), 80u) << line;
    }
}

// The completion offers a command the options the parser takes with it, and the hidden option
// nowhere; the table's other lines come from the same rows.
TEST(CommandLine, TheCompletionOffersWhatTheParserTakes) {
    EXPECT_EQ(completionTable(velcheckProgram),
              "command\t-\tDIR 1\noptions\t-\t--help --version\n");
    const std::string table = completionTable(kestrovaProgram);
    for (std::string_view line :
         {"command\t-\t\noptions\t-\t--data --help --version --list-formats\n",
          "command\tshow\tNAME\noptions\tshow\t--data --format --help\n",
          "command\tcheck\tDIR 1\noptions\tcheck\t--data --help\n",
          "\nvalue\t--format\tFORMAT text csv json\nvalue\t--in\tNAME\n"})
        EXPECT_NE(table.find(line), std::string::npos) << line << " in:\n" << table;
    EXPECT_EQ(table.find("completion-table"), std::string::npos) << table;
    EXPECT_EQ(helpText(kestrovaProgram, kestrovaProgram.itself).find("completion-table"),
              std::string::npos);

    std::istringstream lines(table);
    for (std::string kind, command, words;
         lines >> kind >> command && std::getline(lines, words);) {
        if (kind != "options") continue;
        std::istringstream options(words);
        for (std::string option; options >> option;) {
            std::vector<std::string> arguments;
            if (command != "-") arguments.push_back(command);
            arguments.push_back(option);
            if (option == "--data" || option == "--in") arguments.push_back("x");
            if (option == "--format") arguments.push_back("csv");
            const auto result = parse(kestrovaProgram, arguments);
            EXPECT_TRUE(std::holds_alternative<Parsed>(result) ||
                        std::get<std::string>(result).find("needs a") != std::string::npos)
                << ::testing::PrintToString(arguments) << ": " << std::get<std::string>(result);
        }
    }
}

TEST(ShownArgument, ControlBytesAndBytesThatAreNotUtf8AreEscaped) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"hotels", "\"hotels\""},
        {"", "\"\""},
        {"\xff\xfe", "\"\\xff\\xfe\""},
        {"\x1b]0;owned\x07", "\"\\x1b]0;owned\\x07\""},
        {"tab\there\n", "\"tab\\x09here\\x0a\""},
        {"\x7f", "\"\\x7f\""},
        {"caf\xc3\xa9 \xe2\x86\x90 \xf0\x9f\x97\xbd",
         "\"caf\xc3\xa9 \xe2\x86\x90 \xf0\x9f\x97\xbd\""},
        {"\xc2\x9b"
         "2J",
         "\"\\xc2\\x9b2J\""},                     // a C1 control: CSI in UTF-8
        {"\xc2\xa0", "\"\xc2\xa0\""},             // the first character past them
        {"\xc0\xaf", "\"\\xc0\\xaf\""},           // an overlong "/"
        {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // a surrogate
        {"\xe2\x86", "\"\\xe2\\x86\""},           // cut short
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
    };
    for (const Case& c : cases) EXPECT_EQ(shownArgument(c.text), c.shown) << c.shown;
    EXPECT_EQ(escapedText("/tmp/a\"b\x1b"), "/tmp/a\"b\\x1b");
}

}  // namespace
}  // namespace kestrova::testing
