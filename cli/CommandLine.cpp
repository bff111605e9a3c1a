// The parser and the help, both made from the commands' option tables.
#include "CommandLine.h"

#include "Input.h"
#include "Platform.h"
#include "Report.h"
#include "rangefile/ShownText.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace vantrel::cli {

namespace {

constexpr Option HelpOption{
    "-h",
    "--help",
    "",
    false,
    "show this help",
    "Print the usage and a summary of the commands on standard output, and exit."};
constexpr Option VersionOption{"", "--version", "", false, "show the version", R"(Print
.RB \(dq "vantrel\-cli"
.IR VERSION \(dq
and exit.)"};
constexpr Option GeneralOptionTable[] = {HelpOption, VersionOption};

// Where the help's descriptions start, after a command's synopsis or an option's names.
constexpr std::size_t HelpColumn = 27;
// A line of 80 characters or more wraps in an 80-column terminal or console.
constexpr std::size_t MaxHelpWidth = 79;
// "usage: vantrel-cli ", before each synopsis.
constexpr std::size_t UsageLead = 19;

// What a list maintainer runs, each with what it does.
constexpr std::pair<std::string_view, std::string_view> Examples[] = {
    {"vantrel-cli import --merge -o iprange.ipr iprange.ipr new.txt.gz",
     "merge a new list into the range file in use; a\n"
     "damaged or empty download keeps the file as it was"},
    {"vantrel-cli import --except own.txt --merge blocklist.txt",
     "leave out the addresses of own.txt, such as the\n"
     "loopback, private and link-local blocks that\n"
     "import warns about"},
    {"vantrel-cli import --merge --cidr blocklist.txt", "the list as CIDR blocks, for a firewall"},
    {"vantrel-cli import --common --count a.txt b.p2b",
     "how many ranges and addresses both lists share"},
    {"vantrel-cli diff yesterday.ipr iprange.ipr",
     "the addresses no longer blocked (-) and newly\nblocked (+)"},
    {"vantrel-cli find -a visitors.txt",
     "the records of iprange.ipr that hold each address\nof a list"},
};

bool Names(const Option& option, std::string_view arg) {
    return arg == option.longName || (!option.shortName.empty() && arg == option.shortName);
}

// The value when arg is the option: "-o FILE" and "--output FILE" take the next argument (the
// index moves past it), "-oFILE" and "--output=FILE" carry it. An empty value names no file.
std::optional<std::string_view> TakeValue(const Option& option, std::span<char* const> args,
                                          std::size_t& i) {
    const std::string_view arg = args[i];
    const std::string_view longName = option.longName;
    const std::string_view shortName = option.shortName;
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (Names(option, arg)) {
        if (i + 1 < args.size())
            value = args[++i];
    } else if (arg.starts_with(longName) && arg.size() > longName.size() &&
               arg[longName.size()] == '=') {
        name = longName;
        value = arg.substr(longName.size() + 1);
    } else if (!shortName.empty() && arg.starts_with(shortName) && !arg.starts_with("--")) {
        value = arg.substr(shortName.size());
    } else {
        return std::nullopt;
    }
    if (!value || value->empty())
        throw UsageError("option '" + rangefile::ShownText(name) + "' needs a file name");
    return value;
}

// "'*.txt' matches 3 files, where one file is allowed".
UsageError TooManyMatches(std::string_view pattern, std::size_t matches) {
    // Built by appending: GCC 12 at -O3 warns wrongly (-Wrestrict) about "'" + std::string.
    std::string message(1, '\'');
    message.append(rangefile::ShownText(pattern))
        .append("' matches ")
        .append(std::to_string(matches))
        .append(" files, where one file is allowed");
    return UsageError(message);
}

// A name of a file that the system won't take for one, such as a device's, ends the command.
void CheckName(const std::string& name, bool output) {
    if (!output && name == StdinName)
        return;
    if (const std::string refused = RefusedName(name, output); !refused.empty())
        throw CommandError(DisplayName(name), refused);
}

// Adds what a name stands for: itself, or the input files it names; how many names it added.
std::size_t AddNames(std::vector<std::string>& names, std::string_view name, Naming naming) {
    if (naming == Naming::Text || naming == Naming::Output) {
        names.emplace_back(name);
        if (naming == Naming::Output)
            CheckName(names.back(), true);
        return 1;
    }
    std::vector<std::string> inputs = InputNames(name);
    if (naming == Naming::OneInput && inputs.size() > 1)
        throw TooManyMatches(name, inputs.size());
    for (const std::string& input : inputs)
        CheckName(input, false);
    std::ranges::move(inputs, std::back_inserter(names));
    return inputs.size();
}

// Takes the option that arg is, with its value; false when arg is none of the command's.
bool TakeOption(const Command& command, Arguments& parsed, std::span<char* const> args,
                std::size_t& i) {
    for (const Option& option : command.options) {
        if (option.TakesValue()) {
            if (const auto value = TakeValue(option, args, i)) {
                AddNames(parsed.values[option.longName], *value, option.naming);
                return true;
            }
        } else if (Names(option, args[i])) {
            parsed.values[option.longName].emplace_back();
            return true;
        }
    }
    return false;
}

// Whether arg names an option of any command that takes the next argument as its value.
bool TakesNextArgument(std::string_view arg) {
    return std::ranges::any_of(Commands(), [arg](const Command* command) {
        return std::ranges::any_of(command->options, [arg](const Option& option) {
            return option.TakesValue() && Names(option, arg);
        });
    });
}

// One entry of the help: the head, then its description from HelpColumn on, on the same line
// when the head leaves room.
void AppendEntry(std::string& help, const std::string& head, std::string_view description) {
    help += head;
    if (head.size() + 2 <= HelpColumn)
        help.append(HelpColumn - head.size(), ' ');
    else
        help.append("\n").append(HelpColumn, ' ');
    for (const char c : description) {
        help += c;
        if (c == '\n')
            help.append(HelpColumn, ' ');
    }
    help += '\n';
}

std::string OptionNames(const Option& option) {
    std::string names = "  ";
    names += option.shortName.empty() ? std::string("    ") : std::string(option.shortName) + ", ";
    names += option.longName;
    if (option.TakesValue())
        names.append(" ").append(option.valueName);
    return names;
}

} // namespace

std::span<const Option> GeneralOptions() {
    return GeneralOptionTable;
}

std::optional<std::string> Arguments::Value(std::string_view longName) const {
    const auto& given = Values(longName);
    if (given.empty())
        return std::nullopt;
    return given.back();
}

const std::vector<std::string>& Arguments::Values(std::string_view longName) const {
    static const std::vector<std::string> none;
    const auto found = values.find(longName);
    return found == values.end() ? none : found->second;
}

std::string Arguments::Operand(std::string_view fallback) const {
    return operands.empty() ? std::string(fallback) : operands.front();
}

Arguments ParseArguments(const Command& command, std::span<char* const> args) {
    Arguments parsed;
    bool optionsEnded = false;
    // The first pattern that named several files, with how many.
    std::optional<std::pair<std::string_view, std::size_t>> widePattern;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            const std::size_t added = AddNames(parsed.operands, arg, command.operandNaming);
            if (added > 1 && !widePattern)
                widePattern.emplace(arg, added);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (!TakeOption(command, parsed, args, i)) {
            throw UsageError("unknown option '" + rangefile::ShownText(arg) + "'");
        }
    }
    if (parsed.operands.size() > command.maxOperands) {
        if (command.maxOperands == 1 && widePattern)
            throw TooManyMatches(widePattern->first, widePattern->second);
        throw UsageError("too many operands");
    }
    return parsed;
}

GeneralRequest FindGeneralRequest(std::span<char* const> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--")
            break;
        if (TakesNextArgument(arg))
            ++i;
        else if (Names(HelpOption, arg) || IsSystemHelpSwitch(arg))
            return GeneralRequest::Help;
        else if (Names(VersionOption, arg))
            return GeneralRequest::Version;
    }
    return GeneralRequest::None;
}

std::vector<const Option*> DescribedOptions() {
    std::vector<const Option*> options;
    const auto add = [&options](const Option& option) {
        if (std::ranges::none_of(options, [&option](const Option* described) {
                return described->longName == option.longName;
            }))
            options.push_back(&option);
    };
    for (const Command* command : Commands())
        std::ranges::for_each(command->options, add);
    std::ranges::for_each(GeneralOptions(), add);
    return options;
}

std::string Synopsis(const Command& command, std::size_t lead) {
    std::vector<std::string> parts;
    for (const Option& option : command.options) {
        std::string part = "[";
        part += option.shortName.empty() ? option.longName : option.shortName;
        if (option.TakesValue())
            part.append(" ").append(option.valueName);
        parts.push_back(part + (option.repeats ? "]..." : "]"));
    }
    if (!command.operands.empty())
        parts.emplace_back(command.operands);
    std::string synopsis(command.name);
    const std::size_t hang = lead + synopsis.size() + 1;
    std::size_t column = hang - 1;
    for (const std::string& part : parts) {
        if (column + 1 + part.size() > MaxHelpWidth) {
            synopsis.append("\n").append(hang, ' ');
            column = hang;
        } else {
            synopsis += ' ';
            ++column;
        }
        synopsis += part;
        column += part.size();
    }
    return synopsis;
}

std::string Usage() {
    std::string usage;
    for (const Command* command : Commands())
        usage.append(usage.empty() ? "usage: " : "       ")
            .append("vantrel-cli ")
            .append(Synopsis(*command, UsageLead))
            .append("\n");
    return usage;
}

std::string Help() {
    std::string help = Usage();
    help += "Builds the binary range file from IPv4 ranges, one a.b.c.d-e.f.g.h per line.\n"
            "\n"
            "commands:\n";
    for (const Command* command : Commands())
        AppendEntry(help, "  " + Synopsis(*command, 2), command->help);
    help += "\n"
            "INPUT is a file, or standard input when absent or \"-\". Text is UTF-8 (a byte\n"
            "order mark is skipped), or UTF-16 with its byte order mark. Lines end at\n"
            "CR LF, LF or CR, and may be 1048576 bytes long, counted in UTF-8. Quoted input\n"
            "in messages shows control characters and invalid bytes escaped (\\r, \\x1B,\n"
            "\\\\ for a backslash) and is cut after 64 bytes with \"\\...\".\n"
            "A closed standard output or error (\"| head\", \"2>&1 | head\") ends a command\n"
            "quietly with status 1 (diff: 2).\n"
            "options:\n";
    for (const Option* option : DescribedOptions())
        AppendEntry(help, OptionNames(*option), option->help);
    help += "examples:\n";
    for (const auto& [command, description] : Examples)
        AppendEntry(help, "  " + std::string(command), description);
    help += "exit status: 0 success, 1 failure (for find: an address not found),\n"
            "             2 wrong usage\n";
    help += SystemHelp();
    return help;
}

} // namespace vantrel::cli
