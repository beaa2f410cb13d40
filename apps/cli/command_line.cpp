// parseCommandLine, helpText and the escaping of outside texts.
#include "apps/cli/command_line.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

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

class Parser {
public:
    Parser(const ProgramDef& program, std::span<const std::string> arguments)
        : program_(program), arguments_(arguments) {}

    std::variant<CommandLine, UsageError> parse() {
        for (next_ = 0; next_ < arguments_.size() && !error_;) {
            const std::string& argument = arguments_[next_++];
            if (operandsOnly_ || argument == "-" || !argument.starts_with('-')) operand(argument);
            else if (argument == "--") operandsOnly_ = true;
            else if (argument.starts_with("--")) longOption(argument);
            else shortOptions(argument);
        }
        if (!error_) checkOptionsForCommand();
        if (!error_ && !line_.has(OptionKey::Help) && !line_.has(OptionKey::Version) &&
            !line_.has(OptionKey::ListFormats))
            checkOperandCount();
        if (error_) return UsageError{*error_, commandGiven_};
        return line_;
    }

private:
    void fail(std::string message) {
        if (!error_) error_ = std::move(message);
    }

    void operand(const std::string& argument) {
        if (!program_.commands.empty() && commandGiven_ == nullptr) {
            for (const CommandDef& command : program_.commands)
                if (command.name == argument) commandGiven_ = &command;
            if (commandGiven_ == nullptr) {
                std::vector<std::string_view> names;
                for (const CommandDef& command : program_.commands) names.push_back(command.name);
                fail("unknown command " + shownArgument(argument) + "; the commands are " +
                     inWords(names, " and "));
            }
            return;
        }
        line_.operands.push_back(argument);
    }

    void longOption(const std::string& argument) {
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(2, equals - 2);
        const OptionDef* option = nullptr;
        for (const OptionDef& candidate : program_.options)
            if (candidate.longName == name) option = &candidate;
        if (option == nullptr) {
            fail("unknown option " + shownArgument(argument.substr(0, equals)));
            return;
        }
        if (equals != std::string::npos) {
            if (!takesValue(*option)) fail("option " + optionName(*option) + " takes no value");
            else given(*option, argument.substr(equals + 1));
            return;
        }
        valueFromNext(*option);
    }

    void shortOptions(const std::string& argument) {
        for (std::size_t i = 1; i < argument.size() && !error_; ++i) {
            const OptionDef* option = nullptr;
            for (const OptionDef& candidate : program_.options)
                if (candidate.shortName != 0 && candidate.shortName == argument[i])
                    option = &candidate;
            if (option == nullptr) {
                std::string message =
                    "unknown option " + shownArgument(std::string("-") + argument[i]);
                if (argument.size() > 2) message += " in " + shownArgument(argument);
                fail(message);
                return;
            }
            if (!takesValue(*option)) {
                given(*option, "");
            } else if (i + 1 < argument.size()) {
                given(*option, argument.substr(i + 1));
                return;
            } else {
                valueFromNext(*option);
            }
        }
    }

    void valueFromNext(const OptionDef& option) {
        if (!takesValue(option)) {
            given(option, "");
        } else if (next_ < arguments_.size()) {
            given(option, arguments_[next_++]);
        } else {
            fail("option " + optionName(option) + " needs a " + std::string(option.valueName));
        }
    }

    void given(const OptionDef& option, std::string value) {
        if (option.choices != nullptr) {
            const std::vector<std::string_view> choices = option.choices();
            if (std::find(choices.begin(), choices.end(), value) == choices.end()) {
                fail("unknown " + std::string(option.valueName) + " " + shownArgument(value) +
                     " for " + optionName(option) + "; it is " + inWords(choices));
                return;
            }
        }
        line_.given[indexOf(option.key)] = std::move(value);
        givenOptions_.push_back(&option);
    }

    void checkOptionsForCommand() {
        const CommandDef& command = commandGiven_ ? *commandGiven_ : program_.itself;
        line_.command = &command;
        for (const OptionDef* option : givenOptions_) {
            if (takenBy(*option, command)) continue;
            const std::vector<std::string_view> names = commandsOf(*option);
            if (command.name.empty())
                fail("option " + optionName(*option) + " needs the command " + inWords(names));
            else
                fail("option " + optionName(*option) + " is for " + inWords(names, " and ") +
                     ", not for " + std::string(command.name));
            return;
        }
    }

    void checkOperandCount() {
        const CommandDef& command = *line_.command;
        const std::size_t count = line_.operands.size();
        const std::string who =
            command.name.empty() ? std::string(program_.name) : std::string(command.name);
        if (count < command.minOperands) fail(who + " needs a " + std::string(command.operandName));
        else if (count > command.maxOperands)
            fail("unexpected argument " + shownArgument(line_.operands[command.maxOperands]));
    }

    const ProgramDef& program_;
    std::span<const std::string> arguments_;
    std::size_t next_ = 0;
    bool operandsOnly_ = false;
    const CommandDef* commandGiven_ = nullptr;
    std::vector<const OptionDef*> givenOptions_;
    CommandLine line_;
    std::optional<std::string> error_;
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
    return Parser(program, arguments).parse();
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
        if (!itself && !option.inCommandHelp) continue;
        text += helpLine(optionSynopsis(option), optionHelp(option));
    }
    if (itself && !program.epilogue.empty())
        text.append("\n").append(program.epilogue).append("\n");
    return text;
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
