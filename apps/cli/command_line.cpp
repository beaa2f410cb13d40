// parseCommandLine, helpText and the escaping of outside texts.
#include "apps/cli/command_line.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "terminal/utf8.hpp"

namespace kestrova {
namespace {

// The help's column of option and command texts.
constexpr std::size_t helpColumn = 28;
// The first character past ASCII that is no C1 control.
constexpr char32_t firstPrintableAboveAscii = 0xA0;

std::size_t indexOf(OptionKey key) { return static_cast<std::size_t>(key); }

bool takesValue(const OptionDef& option) { return !option.valueName.empty(); }

// The commands that take the option; none: every command, and the program without one.
std::vector<std::string_view> commandsOf(const OptionDef& option) {
    std::vector<std::string_view> names;
    for (std::string_view name : option.commands)
        if (!name.empty()) names.push_back(name);
    return names;
}

bool takenBy(const OptionDef& option, const CommandDef& command) {
    if (commandsOf(option).empty()) return true;
    return !command.name.empty() && std::find(option.commands.begin(), option.commands.end(),
                                              command.name) != option.commands.end();
}

// "--data".
std::string optionName(const OptionDef& option) { return "--" + std::string(option.longName); }

// "--data DIR", or "-h, --help".
std::string optionSynopsis(const OptionDef& option) {
    std::string text;
    if (option.shortName != 0) text = std::string("-") + option.shortName + ", ";
    text += optionName(option);
    if (takesValue(option)) text.append(" ").append(option.valueName);
    return text;
}

std::string operandSynopsis(const CommandDef& command) {
    if (command.operandName.empty() || command.maxOperands == 0) return "";
    std::string text(command.operandName);
    if (command.maxOperands > 1) text += "...";
    return command.minOperands == 0 ? "[" + text + "]" : text;
}

// "  name<blanks>summary", the summary from the help column (or on the next line).
std::string helpLine(std::string_view name, std::string_view summary) {
    std::string line = "  " + std::string(name);
    if (line.size() + 2 > helpColumn) line += "\n" + std::string(helpColumn, ' ');
    else line.resize(helpColumn, ' ');
    return line + std::string(summary) + "\n";
}

std::string optionHelp(const OptionDef& option) {
    std::string text(option.help);
    if (option.choices != nullptr) {
        const std::vector<std::string_view> choices = option.choices();
        std::vector<std::string> marked(choices.begin(), choices.end());
        if (!marked.empty()) marked.front() += " (the default)";
        const std::vector<std::string_view> words(marked.begin(), marked.end());
        text += ": " + inWords(words);
    }
    return text;
}

// Two arguments CLI11 would not give back as they are: "--NAME=", an empty value for its option,
// which CLI11 reads as "--NAME" and takes the next argument, and "[...]", which it splits at its
// commas. A NUL, which no argument from the system can hold, ends them during the parse, and is
// taken off every text the parse gives back.
constexpr char argumentMark = '\0';

std::string marked(const std::string& argument) {
    const bool emptyValue = argument.starts_with("--") && argument.ends_with('=');
    return emptyValue || argument.starts_with('[') ? argument + argumentMark : argument;
}

std::string unmarked(std::string text) {
    if (text.ends_with(argumentMark)) text.pop_back();
    return text;
}

// One parse: the options of the table declared to CLI11 on the program, each taken wherever it
// stands, and every argument that is no option's in `arguments_`, the command first if the
// program has commands. Help and the version are ordinary flags, acted on after the parse, so
// that an option not understood is reported beside them too. Of the arguments not understood
// the first is reported: CLI11 leaves over the options it does not know and throws at a flag
// given a value, a missing value or a value that is no choice, each when it comes to it; an
// unknown command, or a word that begins with a dash before "--" (which CLI11 takes for a
// negative number or a word: "-5th", "---x"), is placed among them by what CLI11 had left over
// when it took the word. Whether a command takes the options given and the number of its
// operands come from the table, once every argument is understood.
class Parser {
public:
    explicit Parser(const ProgramDef& program) : program_(program) {
        app_.set_help_flag();
        app_.allow_extras();
        app_.validate_positionals();
        for (const OptionDef& option : program_.options) declare(option);
        arguments_ = app_.add_option("arguments")
                         // At least one when given (so that an empty word is checked too,
                         // and noted); none is no error.
                         ->expected(1, CLI::detail::expected_max_vector_size)
                         ->allow_extra_args()
                         ->check(CLI::Validator(
                             [this](const std::string&) {
                                 noteWord();
                                 return std::string();
                             },
                             ""));
    }

    std::variant<CommandLine, UsageError> parse(std::span<const std::string> arguments) {
        // CLI11 takes the arguments last first, from the back of the vector.
        for (auto each = arguments.rbegin(); each != arguments.rend(); ++each)
            unparsed_.push_back(marked(*each));
        std::optional<std::string> thrown;
        try {
            app_.parse(unparsed_);
        } catch (const CLI::ValidationError&) {
            thrown = choiceError_.value_or("invalid option value");
        } catch (const CLI::ArgumentMismatch& error) {
            thrown = mismatch(error);
        } catch (const CLI::ParseError& error) {
            thrown = error.what();
        }
        if (std::optional<UsageError> wrong = firstNotUnderstood(arguments)) return *wrong;
        if (thrown) return failure(std::move(*thrown));
        return checked();
    }

private:
    // A word as CLI11 took it: whether "--" stood before it, and how many unknown options.
    struct Word {
        bool afterMark = false;
        std::size_t unknownBefore = 0;
    };

    void declare(const OptionDef& option) {
        std::string names;
        if (option.shortName != 0) names = std::string("-") + option.shortName + ",";
        names += optionName(option);
        CLI::Option* declared = nullptr;
        if (takesValue(option)) {
            // Checked as it is read, so that its error keeps its place among the others.
            declared = app_.add_option(names)
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
                           ->trigger_on_parse()
                           ->each([this](const std::string& value) { values_.push_back(value); });
            if (option.choices != nullptr)
                declared->check(CLI::Validator(
                    [this, &option](std::string& value) { return checkChoice(option, value); },
                    ""));
        } else {
            declared = app_.add_flag(names)->disable_flag_override();
        }
        declared_.push_back({&option, declared});
    }

    // The options CLI11 has left over so far, without the "--" that ended the options.
    std::vector<std::string> unknownOptions() const {
        std::vector<std::string> unknown;
        for (const std::string& left : app_.remaining())
            if (left != "--") unknown.push_back(unmarked(left));
        return unknown;
    }

    // CLI11 checks a word as it takes it, while it is still unparsed, and all of them again
    // once the parse is over.
    void noteWord() {
        if (unparsed_.empty()) return;
        const std::vector<std::string> left = app_.remaining();
        words_.push_back(
            {std::find(left.begin(), left.end(), "--") != left.end(), unknownOptions().size()});
    }

    // Empty when the value is one of the option's choices; else the reason, also kept for the
    // usage error.
    std::string checkChoice(const OptionDef& option, const std::string& value) {
        const std::vector<std::string_view> choices = option.choices();
        const std::string given = unmarked(value);
        if (std::find(choices.begin(), choices.end(), given) != choices.end()) return "";
        if (!choiceError_)
            choiceError_ = "unknown " + std::string(option.valueName) + " " + shownArgument(given) +
                           " for " + optionName(option) + "; it is " + inWords(choices);
        return *choiceError_;
    }

    // A flag given a value, or an option whose value is missing: CLI11's error begins with the
    // option's name, with or without its dashes.
    std::string mismatch(const CLI::ArgumentMismatch& error) const {
        const std::string what = error.what();
        const std::string name = what.substr(0, what.find_first_of(": "));
        for (const auto& [option, declared] : declared_) {
            if (optionName(*option) != name && option->longName != name) continue;
            if (!takesValue(*option)) return "option " + optionName(*option) + " takes no value";
            return "option " + optionName(*option) + " needs a " + std::string(option->valueName);
        }
        return what;
    }

    // The arguments that are no option's, as given.
    std::vector<std::string> words() const {
        std::vector<std::string> words;
        for (const std::string& result : arguments_->results()) words.push_back(unmarked(result));
        return words;
    }

    // The command the first word names, if the program has commands.
    const CommandDef* commandGiven() const {
        const std::vector<std::string> given = words();
        if (program_.commands.empty() || given.empty()) return nullptr;
        for (const CommandDef& command : program_.commands)
            if (command.name == given.front()) return &command;
        return nullptr;
    }

    UsageError failure(std::string message) const { return {std::move(message), commandGiven()}; }

    // The first argument taken so far that is an unknown option or command, with the command
    // if it came before.
    std::optional<UsageError> firstNotUnderstood(std::span<const std::string> arguments) const {
        const std::vector<std::string> given = words();
        const std::vector<std::string> unknown = unknownOptions();
        for (std::size_t i = 0; i < given.size() && i < words_.size(); ++i) {
            if (!unknown.empty() && words_[i].unknownBefore > 0) break;
            const std::string& word = given[i];
            if (!words_[i].afterMark && word.size() > 1 && word.starts_with('-'))
                return UsageError{unknownOption(word, arguments), i > 0 ? commandGiven() : nullptr};
            if (i == 0 && !program_.commands.empty() && commandGiven() == nullptr)
                return UsageError{unknownCommand(word), nullptr};
        }
        if (unknown.empty()) return std::nullopt;
        const bool commandFirst = !words_.empty() && words_.front().unknownBefore == 0;
        return UsageError{unknownOption(unknown.front(), arguments),
                          commandFirst ? commandGiven() : nullptr};
    }

    std::variant<CommandLine, UsageError> checked() const {
        CommandLine line;
        line.operands = words();
        line.command = &program_.itself;
        if (const CommandDef* command = commandGiven()) {
            line.command = command;
            line.operands.erase(line.operands.begin());
        }
        // The first option given that the command does not take, in the order given.
        for (const CLI::Option* taken : app_.parse_order())
            for (const auto& [option, declared] : declared_)
                if (declared == taken && !takenBy(*option, *line.command))
                    return failure(notFor(*option, *line.command));
        for (const auto& [option, declared] : declared_) {
            if (declared->count() == 0) continue;
            line.given[indexOf(option->key)] =
                takesValue(*option) ? unmarked(declared->results().back()) : std::string();
        }
        if (!line.has(OptionKey::Help) && !line.has(OptionKey::Version) &&
            !line.has(OptionKey::ListFormats) && !line.has(OptionKey::CompletionTable))
            if (std::string wrong = operandCount(line); !wrong.empty())
                return failure(std::move(wrong));
        return line;
    }

    // An unknown option; a short one is named by its letter, and by the group it stood in
    // (CLI11 gives back the group from that letter on): the first argument, of those that were
    // no option's value, that ends with it.
    std::string unknownOption(const std::string& left,
                              std::span<const std::string> arguments) const {
        if (left.starts_with("--"))
            return "unknown option " + shownArgument(left.substr(0, left.find('=')));
        std::string message = "unknown option " + shownArgument(left.substr(0, 2));
        std::vector<std::string> values;
        for (const std::string& value : values_) values.push_back(unmarked(value));
        for (const std::string& argument : arguments) {
            if (const auto value = std::find(values.begin(), values.end(), argument);
                value != values.end()) {
                values.erase(value);
                continue;
            }
            if (argument.size() >= left.size() && argument.starts_with('-') &&
                !argument.starts_with("--") && argument.ends_with(left.substr(1))) {
                if (argument.size() > 2) message += " in " + shownArgument(argument);
                break;
            }
        }
        return message;
    }

    std::string unknownCommand(const std::string& word) const {
        std::vector<std::string_view> names;
        for (const CommandDef& command : program_.commands) names.push_back(command.name);
        return "unknown command " + shownArgument(word) + "; the commands are " +
               inWords(names, " and ");
    }

    static std::string notFor(const OptionDef& option, const CommandDef& command) {
        const std::vector<std::string_view> names = commandsOf(option);
        if (command.name.empty())
            return "option " + optionName(option) + " needs the command " + inWords(names);
        return "option " + optionName(option) + " is for " + inWords(names, " and ") +
               ", not for " + std::string(command.name);
    }

    std::string operandCount(const CommandLine& line) const {
        const CommandDef& command = *line.command;
        const std::size_t count = line.operands.size();
        const std::string who =
            command.name.empty() ? std::string(program_.name) : std::string(command.name);
        if (count < command.minOperands)
            return who + " needs a " + std::string(command.operandName);
        if (count > command.maxOperands)
            return "unexpected argument " + shownArgument(line.operands[command.maxOperands]);
        return "";
    }

    const ProgramDef& program_;
    CLI::App app_;
    std::vector<std::pair<const OptionDef*, CLI::Option*>> declared_;
    CLI::Option* arguments_ = nullptr;
    std::vector<std::string> unparsed_;
    std::vector<Word> words_;
    std::vector<std::string> values_;  // the values of the options, as CLI11 took them
    std::optional<std::string> choiceError_;
};

// The length of the UTF-8 character that starts `text` and is printable (above the C1
// controls), or 0.
std::size_t printableCharacter(std::string_view text) {
    const utf8::Step step = utf8::first(text);
    return step.status == utf8::Status::Complete && step.codePoint >= firstPrintableAboveAscii
               ? step.length
               : 0;
}

}  // namespace

std::string CommandLine::valueOr(OptionKey key, std::string_view fallback) const {
    const std::optional<std::string>& value = given[indexOf(key)];
    return value ? *value : std::string(fallback);
}

std::variant<CommandLine, UsageError> parseCommandLine(const ProgramDef& program,
                                                       std::span<const std::string> arguments) {
    return Parser(program).parse(arguments);
}

std::string helpText(const ProgramDef& program, const CommandDef& command) {
    const bool itself = command.name.empty();
    std::string text = "Usage: " + std::string(program.name);
    if (!itself) text.append(" ").append(command.name);
    text += " [OPTION]...";
    if (itself && !program.commands.empty()) text += " [COMMAND [ARGUMENT]...]";
    if (const std::string operands = operandSynopsis(command); !operands.empty())
        text += " " + operands;
    text += "\n";
    text += itself ? std::string(program.purpose) + "\n" : "";
    if (!command.description.empty())
        text += std::string(itself ? "\n" : "") + std::string(command.description) + "\n";

    if (itself && !program.commands.empty()) {
        text += "\nCommands:\n";
        for (const CommandDef& each : program.commands) {
            std::string name(each.name);
            if (const std::string operands = operandSynopsis(each); !operands.empty())
                name += " " + operands;
            text += helpLine(name, each.summary);
        }
    }
    text += itself && !program.commands.empty() ? "\nOptions, before or after the command:\n"
                                                : "\nOptions:\n";
    for (const OptionDef& option : program.options) {
        if (!takenBy(option, command) && !(itself && !program.commands.empty())) continue;
        if (option.hidden || (!itself && !option.inCommandHelp)) continue;
        text += helpLine(optionSynopsis(option), optionHelp(option));
    }
    if (itself && !program.epilogue.empty())
        text.append("\n").append(program.epilogue).append("\n");
    return text;
}

std::string completionTable(const ProgramDef& program) {
    const auto key = [](const CommandDef& command) {
        return command.name.empty() ? std::string("-") : std::string(command.name);
    };
    const auto describe = [&](const CommandDef& command) {
        std::string text = "command\t" + key(command) + "\t" + std::string(command.operandName);
        if (command.maxOperands > 0 && command.maxOperands != manyOperands)
            text += " " + std::to_string(command.maxOperands);
        text += "\noptions\t" + key(command) + "\t";
        std::vector<std::string_view> names;
        for (const OptionDef& option : program.options)
            if (!option.hidden && takenBy(option, command) &&
                (command.name.empty() || option.inCommandHelp))
                names.push_back(option.longName);
        for (std::size_t i = 0; i < names.size(); ++i)
            text.append(i > 0 ? " --" : "--").append(names[i]);
        return text + "\n";
    };
    std::string table = describe(program.itself);
    for (const CommandDef& command : program.commands) table += describe(command);
    for (const OptionDef& option : program.options) {
        if (option.hidden || !takesValue(option)) continue;
        table += "value\t" + optionName(option) + "\t" + std::string(option.valueName);
        if (option.choices != nullptr)
            for (std::string_view choice : option.choices()) table.append(" ").append(choice);
        table += "\n";
    }
    return table;
}

std::string inWords(std::span<const std::string_view> words, std::string_view last) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? last : ", ";
        text += words[i];
    }
    return text;
}

std::string escapedText(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == '\\') {
            shown += "\\\\";
            ++i;
        } else if (byte >= 0x20 && byte < 0x7F) {
            shown += text[i++];
        } else if (const std::size_t length = printableCharacter(text.substr(i)); length > 0) {
            shown += text.substr(i, length);
            i += length;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            shown += hex;
            ++i;
        }
    }
    return shown;
}

std::string shownArgument(std::string_view text) {
    std::string shown = "\"";
    for (char c : escapedText(text)) {
        if (c == '"') shown += '\\';
        shown += c;
    }
    return shown + "\"";
}

}  // namespace kestrova
