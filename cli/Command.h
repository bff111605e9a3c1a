// What a command of vantrel-cli is: its name, its options, its operands and the function that
// runs it. The option objects and the command rows are the only description of the command
// line: the parser enforces them, and --help, the manual page and the Windows wildcard paragraph
// are made from them.
//
// Adding an option:
//  1. Define it once as a named constexpr Option with designated initializers, in its command's
//     file, or beside the code that several commands share when more than one lists it.
//  2. List it in the options of each command that takes it, and read it there through the
//     object: args.Has(Merge), args.Value(OutputFileOption), args.Values(ExceptOption).
// Its synopsis, its help line (prefixed with the commands that list it), its manual entry, its
// missing-value, repeated and required errors, and on Windows the wildcard expansion of the input
// files it names follow from the row.
//
// Adding a command:
//  1. A file in commands/ that defines its options and one row, "extern const Command
//     NameCommand{...}", with its run function. CMake builds every file of commands/.
//  2. Its name in the VANTREL_COMMANDS line of Commands.cpp, in the usage's order.
//  3. Its section in docs/vantrel-cli.1.in, "@COMMAND name@" and what it does: the manual page,
//     and so the build, fails without it, or with an option or command that has no text.
//  4. Its line in the package's description, cmake/Packaging.cmake (tests/package/check-deb.sh
//     fails without it), and its tests.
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
    Text,     // anything else, such as an address or a format
    OneInput, // one input file: a pattern that matches more is a usage error
    Inputs,   // input files, as many as a pattern matches
    Output,   // a file that the command writes, such as build's range file
};

// Whether a Naming names files, which an option's missing-value error says, and which wildcards
// expand (inputs only).
constexpr bool NamesFiles(Naming naming) noexcept {
    return naming != Naming::Text;
}
constexpr bool NamesInputs(Naming naming) noexcept {
    return naming == Naming::OneInput || naming == Naming::Inputs;
}

struct Option {
    // "-o"; empty when there is no short name.
    std::string_view shortName{};
    // "--output".
    std::string_view longName{};
    // What the value is called ("FILE"); empty for an option that takes none. A value is the next
    // argument whatever it looks like ("-o -h" names a file -h), or follows "=" or the short name.
    std::string_view valueName{};
    // What the value names: a file (its missing value "needs a file name") or text ("needs a
    // value").
    Naming naming = Naming::Text;
    // Whether the option may be given many times, each value kept. A value given twice to one
    // that does not repeat is a usage error; a switch given twice is the same as once.
    bool repeats = false;
    // Whether the command can't run without it: shown without brackets, and its absence is a
    // usage error.
    bool required = false;
    // The values it takes, "nft, ipset, ...", which the error for its absence lists; empty when
    // any value goes.
    std::string_view choices{};
    // The --help line, after the names of the commands that list the option; wrapped to the
    // help's column by the help.
    std::string_view help{};
    // The manual page's paragraph, in roff, after the lines that the option's names make.
    std::string_view manual{};

    constexpr bool TakesValue() const noexcept { return !valueName.empty(); }
};

struct Command;

// What the command line gave a command: the values of its options, and its operands. Reading an
// option that is not in the command's table is a programming error (std::logic_error): it would
// always read nothing.
class Arguments {
public:
    explicit Arguments(const Command& command) : command_(&command) {}

    // The value given for the option, if any.
    std::optional<std::string> Value(const Option& option) const;
    // Every value given for the option, in order; for an option without a value, one empty
    // string when it was given.
    const std::vector<std::string>& Values(const Option& option) const;
    bool Has(const Option& option) const { return !Values(option).empty(); }

    // The single operand, or the command's defaultOperand when none was given.
    std::string Operand() const;
    // The operands, or the command's defaultOperand alone when none was given.
    std::vector<std::string> OperandsOrDefault() const;

    // Keeps a value of the option, as the parser reads it.
    void Add(const Option& option, std::string value);

    std::vector<std::string> operands;

private:
    const Command* command_;
    std::map<const Option*, std::vector<std::string>> values_;
};

inline constexpr std::size_t AnyNumber = static_cast<std::size_t>(-1);

// A command's row. Standard input ("-") may be named once at most, among the operands (or the
// default operand that stands for them) and the values of the options that name inputs: the
// parser refuses it twice.
struct Command {
    std::string_view name{};
    std::span<const Option* const> options{};
    // The operands as the usage shows them: "[INPUT]", "ADDRESS...".
    std::string_view operands{};
    // What the operands name.
    Naming operandNaming = Naming::Text;
    std::size_t minOperands = 0;
    std::size_t maxOperands = 1;
    // What stands for the operands when none is given: "-" for standard input, or a file's name;
    // empty when nothing does.
    std::string_view defaultOperand{};
    // The --help lines after the synopsis, wrapped by the help.
    std::string_view help{};
    // Runs the command; its exit status, or a CommandError thrown.
    int (*run)(const Arguments& args) = nullptr;
    // The status when the command fails (an output that fails or closes, memory that runs out):
    // 1, or 2 where 1 already means something else, as diff's "the lists differ".
    int failureStatus = 1;
};

// Every command, in the order that the usage lists them.
std::span<const Command* const> Commands();

// -h, --help and --version: options of every command.
std::span<const Option* const> GeneralOptions();

} // namespace vantrel::cli
