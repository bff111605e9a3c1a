// What a command of vantrel-cli is: its name, its options, its operands and the function that
// runs it. Each option is written once, in its command's table, and that table alone drives the
// parser, --help and the manual page. Adding a command is a file in commands/ that defines one
// Command, and its line in the table of Commands.cpp.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// What a name on the command line stands for. Names of inputs may hold wildcards, which the
// program expands where the shell leaves them to it (Windows: InputNames, Platform.h). Names of
// files, read or written, that the system takes for devices are refused (RefusedName).
enum class Naming {
    Text,     // anything else, such as an address
    OneInput, // one input file: a pattern that matches more is a usage error
    Inputs,   // input files, as many as a pattern matches
    Output,   // a file that the command writes, such as build's range file
};

struct Option {
    // "-o"; empty when there is no short name.
    std::string_view shortName;
    // "--output".
    std::string_view longName;
    // What the value is called ("FILE"); empty for an option that takes none. A value is the next
    // argument whatever it looks like ("-o -h" names a file -h), or follows "=" or the short name.
    std::string_view valueName;
    // Whether the option may be given many times, each value kept.
    bool repeats = false;
    // The --help line; "\n" breaks it where the help's column would overflow.
    std::string_view help;
    // The manual page's paragraph, in roff, after the lines that the option's names make.
    std::string_view manual;
    // What the value names.
    Naming naming = Naming::Text;

    bool TakesValue() const noexcept { return !valueName.empty(); }
};

// What the command line gave a command: the values of its options by long name, and its
// operands.
class Arguments {
public:
    // The last value given for the option, if any.
    std::optional<std::string> Value(std::string_view longName) const;
    // Every value given for the option, in order; for an option without a value, one empty
    // string per time it was given.
    const std::vector<std::string>& Values(std::string_view longName) const;
    bool Has(std::string_view longName) const { return !Values(longName).empty(); }

    // The single operand, or fallback when none was given.
    std::string Operand(std::string_view fallback) const;

    std::vector<std::string> operands;
    std::map<std::string_view, std::vector<std::string>> values;
};

inline constexpr std::size_t AnyNumber = static_cast<std::size_t>(-1);

struct Command {
    std::string_view name;
    std::span<const Option> options;
    // The operands as the usage shows them: "[INPUT]", "ADDRESS...".
    std::string_view operands;
    std::size_t maxOperands = 1;
    // The --help lines after the synopsis; "\n" breaks them.
    std::string_view help;
    // Runs the command; its exit status, or a CommandError thrown.
    int (*run)(const Arguments& args) = nullptr;
    // What the operands name.
    Naming operandNaming = Naming::Text;
    // The status when the command fails (an output that fails or closes, memory that runs out):
    // 1, or 2 where 1 already means something else, as diff's "the lists differ".
    int failureStatus = 1;
};

// Every command, in the order that the usage lists them.
std::span<const Command* const> Commands();

// -h, --help and --version: options of every command.
std::span<const Option> GeneralOptions();

} // namespace vantrel::cli
