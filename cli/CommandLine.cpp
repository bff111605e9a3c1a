// The parser and the help, both made from the commands' option tables.
#include "CommandLine.h"

#include "Input.h"
#include "Platform.h"
#include "Report.h"
#include "rangefile/ShownText.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace vantrel::cli {

namespace {

// A general option: it sits in GeneralOptionTable rather than in any command's table, so
// ListingCommands finds no command for it and its help line has no prefix, and FindGeneralRequest
// looks for it by name anywhere before "--".
constexpr Option HelpOption{
    .shortName = "-h",
    .longName = "--help",
    .help = "show this help",
    .manual = "Print the usage and a summary of the commands on standard output, and exit.",
};
// Having no short name, it gets four spaces in its help entry, so its long name lines up with the
// long names of options that have a short one.
constexpr Option VersionOption{
    .longName = "--version",
    .help = "show the version",
    .manual = R"(Print
.RB \(dq "vantrel\-cli"
.IR VERSION \(dq
and exit.)",
};
// GeneralOptions returns this table, and DescribedOptions adds its options in this order, after
// those of every command.
constexpr const Option* GeneralOptionTable[] = {&HelpOption, &VersionOption};

// Where the help's descriptions start, after a command's synopsis or an option's names.
constexpr std::size_t HelpColumn = 27;
// "usage: vantrel-cli ", before each synopsis.
constexpr std::size_t UsageLead = 7 + ProgramName.size() + 1;

// What a list maintainer runs, after the program's name, each with what it does.
constexpr std::pair<std::string_view, std::string_view> Examples[] = {
    {"import --merge -o iprange.ipr iprange.ipr new.txt.gz",
     "merge a new list into the range file in use; a damaged or empty download keeps the file "
     "as it was"},
    {"import --except own.txt --merge blocklist.txt",
     "leave out the addresses of own.txt, such as the loopback, private and link-local blocks "
     "that import warns about"},
    {"import --merge --cidr blocklist.txt", "the list as CIDR blocks, for a firewall"},
    {"import --common --count a.txt b.p2b", "how many ranges and addresses both lists share"},
    {"diff yesterday.ipr iprange.ipr", "the addresses no longer blocked (-) and newly blocked (+)"},
    {"find -a visitors.txt", "the records of iprange.ipr that hold each address of a list"},
};

// Only the whole argument matches: "--output" and "-o" do, "--output=x" and "-ox" do not. The
// empty test keeps an empty argument from matching an option without a short name.
bool Names(const Option& option, std::string_view arg) {
    return arg == option.longName || (!option.shortName.empty() && arg == option.shortName);
}

// ShownText escapes what the user typed, so a name with control characters can't garble the
// message.
std::string Quoted(std::string_view name) {
    return "option '" + rangefile::ShownText(name) + "'";
}

// The value when arg is the option: "-o FILE" and "--output FILE" take the next argument (the
// index moves past it), "-oFILE" and "--output=FILE" carry it. An empty value names nothing.
std::optional<std::string_view> TakeValue(const Option& option, std::span<char* const> args,
                                          std::size_t& i) {
    const std::string_view arg = args[i];
    const std::string_view longName = option.longName;
    const std::string_view shortName = option.shortName;
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // The exact name takes the next argument as it stands; as the last argument it gets none, and
    // the missing-value error below follows.
    if (Names(option, arg)) {
        if (i + 1 < args.size())
            value = args[++i];
    } else if (arg.starts_with(longName) && arg.size() > longName.size() &&
               arg[longName.size()] == '=') {
        // The quoted name becomes the long name, so "--output=" is reported as '--output' and not
        // with the '='.
        name = longName;
        value = arg.substr(longName.size() + 1);
    } else if (!shortName.empty() && arg.starts_with(shortName) && !arg.starts_with("--")) {
        // Here arg is longer than the short name, since an equal one was matched above, so
        // "-oFILE" gives "FILE" and the value is never empty. An argument starting with "--" is
        // never split this way.
        value = arg.substr(shortName.size());
    } else {
        // No match: TakeOption goes on to the command's next option.
        return std::nullopt;
    }
    // "--output=" and a name given last both end here. The message says "file name" for any naming
    // but Text.
    if (!value || value->empty())
        throw UsageError(Quoted(name) +
                         (NamesFiles(option.naming) ? " needs a file name" : " needs a value"));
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
    // Returned rather than thrown, so each caller writes "throw TooManyMatches(...)".
    return UsageError(message);
}

// A name of a file that the system won't take for one, such as a device's, ends the command.
void CheckName(const std::string& name, bool output) {
    // StdinName as an input means standard input, not a file, so it is exempt. As an output it is
    // checked like any other name.
    if (!output && name == StdinName)
        return;
    // RefusedName gives empty text for a name it accepts. Otherwise that text is the error, shown
    // against the name's DisplayName.
    if (const std::string refused = RefusedName(name, output); !refused.empty())
        throw CommandError(DisplayName(name), refused);
}

// What a name stands for: itself, or the input files it names.
std::vector<std::string> NamesOf(std::string_view name, Naming naming) {
    // Text and Output values stand for themselves, one entry and unexpanded; only an Output name
    // is checked.
    if (!NamesInputs(naming)) {
        std::vector<std::string> names{std::string(name)};
        if (naming == Naming::Output)
            CheckName(names.back(), true);
        return names;
    }
    std::vector<std::string> inputs = InputNames(name);
    // The count is checked before any name, so a pattern matching three files fails on the count
    // even if one of them would be refused.
    if (naming == Naming::OneInput && inputs.size() > 1)
        throw TooManyMatches(name, inputs.size());
    // Every match is checked, so one refused name among the matches ends the command.
    for (const std::string& input : inputs)
        CheckName(input, false);
    return inputs;
}

// Takes the option that arg is, with its value; false when arg is none of the command's. A value
// given again to an option that keeps one is refused; a switch given again changes nothing.
bool TakeOption(const Command& command, Arguments& parsed, std::span<char* const> args,
                std::size_t& i) {
    // Options are tried in table order, and the first that claims the argument takes it.
    for (const Option* option : command.options) {
        if (option->TakesValue()) {
            // Saved before TakeValue, which may move i on to the value.
            const std::string_view typed = args[i];
            if (const auto value = TakeValue(*option, args, i)) {
                // The check comes before the value is added, so "-o a -o b" fails on the second.
                // The message quotes the spelling typed: "-o a --output=b" quotes '--output'.
                if (!option->repeats && parsed.Has(*option))
                    throw UsageError(
                        Quoted(typed.starts_with("--") ? option->longName : option->shortName) +
                        " given more than once");
                // One pattern may add several names, each kept as a separate value.
                for (std::string& name : NamesOf(*value, option->naming))
                    parsed.Add(*option, std::move(name));
                return true;
            }
        } else if (Names(*option, args[i])) {
            // A switch keeps one empty string however often it is given, so Values(switch) has at
            // most one entry.
            if (!parsed.Has(*option))
                parsed.Add(*option, {});
            return true;
        }
    }
    return false;
}

// Whether arg names an option of any command that takes the next argument as its value.
bool TakesNextArgument(std::string_view arg) {
    // Every command's options are searched, since no command's table is chosen here. Only an exact
    // name counts, so "-oFILE" carries its value and the next argument is not skipped.
    return std::ranges::any_of(Commands(), [arg](const Command* command) {
        return std::ranges::any_of(command->options, [arg](const Option* option) {
            return option->TakesValue() && Names(*option, arg);
        });
    });
}

// The names in a command's operands, "OLD NEW" of "OLD NEW", "INPUT" of "[INPUT]...".
std::vector<std::string_view> OperandNames(const Command& command) {
    std::vector<std::string_view> names;
    std::string_view rest = command.operands;
    while (!rest.empty()) {
        // For "[INPUT]...", the "[" is skipped and "INPUT" is cut at "]". The rest, "]...", holds
        // only separators, so the loop ends with one name.
        const auto start = rest.find_first_not_of("[]. ");
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        // min turns npos into the rest's length when the last name runs to the end.
        const auto end = std::min(rest.find_first_of("[]. "), rest.size());
        names.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    return names;
}

// Standard input once at most, among the operands that name inputs (or the default that stands
// for them) and the values of the options that do: it can be read only once.
void CheckStandardInput(const Command& command, const Arguments& parsed) {
    std::size_t named = 0;
    // The default counts as a naming of standard input only when no operand is given and the
    // operands name inputs.
    const bool implied = parsed.operands.empty() && command.defaultOperand == StdinName;
    if (NamesInputs(command.operandNaming))
        named +=
            implied ? 1 : static_cast<std::size_t>(std::ranges::count(parsed.operands, StdinName));
    for (const Option* option : command.options)
        if (NamesInputs(option->naming))
            named +=
                static_cast<std::size_t>(std::ranges::count(parsed.Values(*option), StdinName));
    if (named <= 1)
        return;
    std::string message = "standard input ('-') given more than once";
    // With the default "-" and "--except -", named is 2. The message then explains the hidden
    // first use: "...: it is also the input when no INPUT is named".
    if (implied) {
        const auto operandNames = OperandNames(command);
        message.append(": it is also the input when no ")
            .append(operandNames.empty() ? "operand" : operandNames.front())
            .append(" is named");
    }
    throw UsageError(message);
}

// One entry of the help: the head, then its description from HelpColumn on, on the same line
// when the head leaves room.
void AppendEntry(std::string& help, const std::string& head, std::string_view description) {
    help += head;
    // A head of up to 25 characters is padded to column 27, leaving at least two spaces. A longer
    // one puts its description on the next line, indented 27 spaces.
    if (head.size() + 2 <= HelpColumn)
        help.append(HelpColumn - head.size(), ' ');
    else
        help.append("\n").append(HelpColumn, ' ');
    // Wrapped starts counting at HelpColumn, indents continued lines to it and ends with the
    // newline.
    help += Wrapped(description, HelpColumn);
}

std::string OptionNames(const Option& option) {
    std::string names = "  ";
    // "  -o, --output FILE", or six spaces before the long name when there is no short one, so
    // long names always start at column 6.
    names += option.shortName.empty() ? std::string("    ") : std::string(option.shortName) + ", ";
    names += option.longName;
    if (option.TakesValue())
        names.append(" ").append(option.valueName);
    return names;
}

// The commands that list the option, "import, export", which its help line starts with; empty
// for the general options.
std::string ListingCommands(const Option& option) {
    std::string names;
    // Commands() order, each command once, since find looks for one pointer per command.
    for (const Command* command : Commands())
        if (std::ranges::find(command->options, &option) != command->options.end())
            names.append(names.empty() ? "" : ", ").append(command->name);
    return names;
}

// "operands INPUT, FILE; options --except, --file": what names input files, for the system's
// help.
std::string InputNaming() {
    std::vector<std::string_view> operands;
    std::vector<std::string_view> options;
    const auto add = [](std::vector<std::string_view>& names, std::string_view name) {
        // Operand names such as INPUT are shared by several commands and are listed once. Options
        // come from DescribedOptions and are found by long name.
        if (std::ranges::find(names, name) == names.end())
            names.push_back(name);
    };
    for (const Command* command : Commands())
        if (NamesInputs(command->operandNaming))
            for (const std::string_view name : OperandNames(*command))
                add(operands, name);
    for (const Option* option : DescribedOptions())
        if (NamesInputs(option->naming))
            add(options, option->longName);
    std::string text;
    for (const auto& [kind, names] : {std::pair{"operands ", &operands}, {"options ", &options}}) {
        // An empty list adds neither its kind nor a separator, so with no options the text is just
        // "operands INPUT".
        if (names->empty())
            continue;
        text.append(text.empty() ? "" : "; ").append(kind);
        for (std::size_t i = 0; i < names->size(); ++i)
            text.append(i == 0 ? "" : ", ").append((*names)[i]);
    }
    return text;
}

} // namespace

std::span<const Option* const> GeneralOptions() {
    return GeneralOptionTable;
}

std::optional<std::string> Arguments::Value(const Option& option) const {
    // For a repeating option this is the last value given. For a switch it is the empty string.
    const auto& given = Values(option);
    if (given.empty())
        return std::nullopt;
    return given.back();
}

const std::vector<std::string>& Arguments::Values(const Option& option) const {
    // This check runs on every read, including through Has, Value and Add.
    if (std::ranges::find(command_->options, &option) == command_->options.end())
        throw std::logic_error("option " + std::string(option.longName) + " read by " +
                               std::string(command_->name) + ", whose table does not list it");
    // A static empty vector, so the returned reference stays valid when the option was not given.
    static const std::vector<std::string> none;
    const auto found = values_.find(&option);
    return found == values_.end() ? none : found->second;
}

void Arguments::Add(const Option& option, std::string value) {
    // Called only for its check, so the parser can't store a value of an option the command does
    // not list.
    Values(option);
    values_[&option].push_back(std::move(value));
}

std::string Arguments::Operand() const {
    // The first operand. With no operand and an empty defaultOperand, it is an empty string.
    return operands.empty() ? std::string(command_->defaultOperand) : operands.front();
}

std::vector<std::string> Arguments::OperandsOrDefault() const {
    // With no operand and no default, this returns the empty list of operands.
    if (operands.empty() && !command_->defaultOperand.empty())
        return {std::string(command_->defaultOperand)};
    return operands;
}

Arguments ParseArguments(const Command& command, std::span<char* const> args) {
    Arguments parsed(command);
    bool optionsEnded = false;
    // The first pattern that named several files, with how many.
    std::optional<std::pair<std::string_view, std::size_t>> widePattern;
    // TakeOption may move i past an option's value, so that value is never read as an operand.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" is an operand, standard input. After "--", even "-x" is one.
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            std::vector<std::string> names = NamesOf(arg, command.operandNaming);
            // Only the first pattern that named several files is remembered, for the message
            // below.
            if (names.size() > 1 && !widePattern)
                widePattern.emplace(arg, names.size());
            std::ranges::move(names, std::back_inserter(parsed.operands));
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (!TakeOption(command, parsed, args, i)) {
            throw UsageError("unknown option '" + rangefile::ShownText(arg) + "'");
        }
    }
    if (parsed.operands.size() > command.maxOperands) {
        // For a command of one operand, a pattern matching three files reports its matches. Two
        // plain operands leave widePattern unset and give "too many operands".
        if (command.maxOperands == 1 && widePattern)
            throw TooManyMatches(widePattern->first, widePattern->second);
        throw UsageError("too many operands");
    }
    if (parsed.operands.size() < command.minOperands)
        throw UsageError("too few operands: " + std::string(command.name) + " takes " +
                         std::string(command.operands));
    // Required options are checked after all arguments are read, so they may come in any order.
    // The message adds the option's choices when it has them.
    for (const Option* option : command.options)
        if (option->required && !parsed.Has(*option))
            throw UsageError(Quoted(option->longName) + " is required" +
                             (option->choices.empty() ? "" : ": " + std::string(option->choices)));
    // Last, once every operand and input-naming option has been collected and expanded.
    CheckStandardInput(command, parsed);
    return parsed;
}

GeneralRequest FindGeneralRequest(std::span<char* const> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Past "--" everything is an operand, so "-- --help" is a file named --help.
        if (arg == "--")
            break;
        // The value of any option that takes one is skipped: "-o --help" names a file and asks for
        // no help. The first help or version request wins.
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
    const auto add = [&options](const Option* option) {
        if (std::ranges::find(options, option) == options.end())
            options.push_back(option);
    };
    // Options in order of first appearance across the commands, then the general ones. An option
    // that several commands list appears once.
    for (const Command* command : Commands())
        std::ranges::for_each(command->options, add);
    std::ranges::for_each(GeneralOptions(), add);
    return options;
}

std::string OptionHelp(const Option& option) {
    const std::string commands = ListingCommands(option);
    // "import, export: " and then the help line, or the bare help line for a general option.
    return commands.empty() ? std::string(option.help) : commands + ": " + std::string(option.help);
}

std::string Wrapped(std::string_view text, std::size_t indent) {
    std::string wrapped;
    // The caller has already filled the line up to indent, so the first word starts there.
    std::size_t column = indent;
    bool lineStart = true;
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        const std::string_view word = text.substr(0, std::min(text.find(' '), text.size()));
        text.remove_prefix(word.size());
        // Only words after the first on a line can wrap. A word longer than the room left stays
        // whole on its own line, past the width.
        if (!lineStart && column + 1 + word.size() > MaxHelpWidth) {
            wrapped.append("\n").append(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            wrapped += ' ';
            ++column;
        }
        wrapped += word;
        column += word.size();
        lineStart = false;
    }
    // Runs of spaces collapse to one. Text that is empty or all spaces gives just "\n".
    return wrapped + "\n";
}

std::string Synopsis(const Command& command, std::size_t lead) {
    std::vector<std::string> parts;
    for (const Option* option : command.options) {
        std::string part(option->shortName.empty() ? option->longName : option->shortName);
        if (option->TakesValue())
            part.append(" ").append(option->valueName);
        // A repeating optional "-o FILE" shows as "[-o FILE]...", and a required option shows
        // without brackets.
        if (!option->required)
            part = "[" + part + "]";
        parts.push_back(part + (option->repeats ? "..." : ""));
    }
    if (!command.operands.empty())
        parts.emplace_back(command.operands);
    std::string synopsis(command.name);
    // Continued lines start one column after the command's name, under its first part.
    const std::size_t hang = lead + synopsis.size() + 1;
    // It starts one short because the space before the first part adds one. A first part too wide
    // for the line still wraps.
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
            .append(ProgramName)
            .append(" ")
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
        AppendEntry(help, OptionNames(*option), OptionHelp(*option));
    help += "examples:\n";
    for (const auto& [command, description] : Examples)
        AppendEntry(help, "  " + std::string(ProgramName) + " " + std::string(command),
                    description);
    help += "exit status: 0 success, 1 failure (for find: an address not found),\n"
            "             2 wrong usage\n";
    // The platform's paragraph comes last, given the names of the operands and options that name
    // input files.
    help += SystemHelp(InputNaming());
    return help;
}

} // namespace vantrel::cli
