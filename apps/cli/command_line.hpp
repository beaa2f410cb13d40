// A program's command line as constant tables (its options, its commands), the parse of the
// arguments by them (CLI11 does the reading), and the help written from them. Works on strings
// only: prints nothing, reads no file.
//
// The conventions: options may stand before, between and after the command and its arguments;
// "--" ends the options; a long option's value follows it as the next argument or after "=";
// short flags may be grouped ("-hV"). Any argument that is not understood is a usage error,
// even beside --help; of several, the first is reported.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrova {

// In stays the last key: optionKeyCount counts up to it.
enum class OptionKey { Help, Version, ListFormats, CompletionTable, Data, Format, In };
inline constexpr std::size_t optionKeyCount = static_cast<std::size_t>(OptionKey::In) + 1;

// The choices of an option's value, the first of them the default.
using ChoiceList = std::vector<std::string_view> (*)();

struct OptionDef {
    OptionKey key = OptionKey::Help;
    std::string_view longName = {};   // without its dashes: "data"
    char shortName = 0;               // 'h'; 0 when it has none
    std::string_view valueName = {};  // "DIR"; empty for a flag
    std::string_view help = {};       // one short line (followed by the choices, if any)
    // The commands that take it; empty: every command, and the program without one.
    std::array<std::string_view, 4> commands{};
    bool inCommandHelp = true;  // listed in a command's help too, not only the program's
    bool hidden = false;        // in no help and no completion: the completion's own
    ChoiceList choices = nullptr;
};

struct CommandLine;

struct CommandDef {
    std::string_view name = {};         // empty for the program itself, without a command
    std::string_view operandName = {};  // "NAME"; empty when it takes none
    std::size_t minOperands = 0;
    std::size_t maxOperands = 0;        // manyOperands: no limit
    std::string_view summary = {};      // one line in the program's help
    std::string_view description = {};  // the command's own help, lines of at most 80 columns
    int (*run)(const CommandLine&) = nullptr;  // what it does; returns the exit status
};
inline constexpr std::size_t manyOperands = static_cast<std::size_t>(-1);

struct ProgramDef {
    std::string_view name = {};
    std::string_view purpose = {};  // the line under the usage
    // The commands; none: the program takes its operands itself, as `itself` says.
    std::span<const CommandDef> commands = {};
    CommandDef itself = {};
    std::span<const OptionDef> options = {};
    std::string_view epilogue = {};  // the end of the program's help
};

// A command line that parsed.
struct CommandLine {
    const CommandDef* command = nullptr;  // the command given, else the program's `itself`
    std::vector<std::string> operands;
    std::array<std::optional<std::string>, optionKeyCount> given{};  // a flag holds ""

    bool has(OptionKey key) const { return given[static_cast<std::size_t>(key)].has_value(); }
    // The value of an option given, else `fallback`.
    std::string valueOr(OptionKey key, std::string_view fallback) const;
};

// A command line that did not parse: what is wrong, in words, every argument in it shown by
// shownArgument; and the command the help should be asked for, if one was given.
struct UsageError {
    std::string message;
    const CommandDef* command = nullptr;
};

// Parses the arguments after the program's name. With help or the version asked for, the
// number of the command's arguments is not checked.
std::variant<CommandLine, UsageError> parseCommandLine(const ProgramDef& program,
                                                       std::span<const std::string> arguments);

// The help of the program, or of one of its commands (with the options it takes).
std::string helpText(const ProgramDef& program, const CommandDef& command);

// What the shell's completion needs of the program, from its tables, a line each, its fields
// parted by tabs and the words of the last field by blanks (the program itself is "-"):
//   command  NAME|-  [OPERAND [MOST]]     a command and what its operands are (MOST: if bounded)
//   options  NAME|-  --LONG...            the options offered to the command
//   value    --LONG  VALUE [CHOICE...]    an option that takes a value, and its choices
std::string completionTable(const ProgramDef& program);

// "a", "a or b", "a, b or c": `last` before the last word, ", " before the others (so with
// `last` ", ", "a, b, c").
std::string inWords(std::span<const std::string_view> words, std::string_view last = " or ");

// A text from outside (an argument, a path) as it may be written on a terminal: printable ASCII
// and valid UTF-8 characters as they are; a control byte (C0, DEL, or a C1 character in UTF-8),
// a byte that is not UTF-8 and the backslash as \xHH (\\ for the backslash).
std::string escapedText(std::string_view text);
// The same inside double quotes, a double quote in it as \".
std::string shownArgument(std::string_view text);

}  // namespace kestrova
