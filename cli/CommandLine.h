// The command line read and explained from the commands' option tables: the parser, the scan for
// --help and --version, the usage and the help.
#pragma once

#include "Command.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// A line of 80 characters or more wraps in an 80-column terminal or console.
inline constexpr std::size_t MaxHelpWidth = 79;

// The options and operands after the command's name, as the command's row allows them. Throws
// UsageError for an unknown option, an option without its value (an empty value names nothing
// either), a value given twice to an option that does not repeat, a required option missing, too
// few or too many operands, and standard input named more than once. "--" ends the options; "-"
// is an operand.
Arguments ParseArguments(const Command& command, std::span<char* const> args);

// What the whole command line asks for before any command runs: help, the version, or neither.
// Values of options are skipped, whatever they look like, and nothing after "--" counts.
enum class GeneralRequest { None, Help, Version };
GeneralRequest FindGeneralRequest(std::span<char* const> args);

// Every option once, those that several commands share too: the commands' in their order, then
// the general ones. The help and the manual page describe them in this order.
std::vector<const Option*> DescribedOptions();

// The option's help line: the commands that list it, then its help ("import, export: ...").
std::string OptionHelp(const Option& option);

// The text broken between words into lines that end before MaxHelpWidth, each after the first
// indented to the column, and ended with a line break.
std::string Wrapped(std::string_view text, std::size_t indent);

// "build [-o FILE] [INPUT]": the command with its options and operands. After lead columns of
// what precedes it, a line that would pass 79 columns breaks before an option or the operands,
// the rest indented under the first of them.
std::string Synopsis(const Command& command, std::size_t lead = 0);

// The usage lines, printed with every usage error.
std::string Usage();

// The usage, a summary of the commands and of every option, and the system's own lines.
std::string Help();

} // namespace vantrel::cli
