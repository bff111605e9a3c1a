// The command line machinery on a command of its own, as a new command would use it: what the
// option table makes of arguments, which arguments are refused and why, and how the usage shows
// the command.
#include "CommandLine.h"

#include "Report.h"
#include "TestSupport.h"
#include "import/ResultOutput.h"
#include "import/WholeResult.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vantrel::cli::AnyNumber;
using vantrel::cli::Arguments;
using vantrel::cli::Command;
using vantrel::cli::Naming;
using vantrel::cli::Option;

// A file-valued option with both spellings. Its value may be given as the next argument, joined
// ("-ax") or after "=" ("--against=x"). The next argument is taken as the value even when it looks
// like an option ("-a --count") or is "-". A missing or empty value is refused as "needs a file
// name". A second use is refused because the option does not repeat.
constexpr Option Against{.shortName = "-a",
                         .longName = "--against",
                         .valueName = "FILE",
                         .naming = Naming::OneInput,
                         .help = "compare with FILE"};
// With no valueName this is a switch. "--count=1" is refused as an unknown option rather than read
// as a value. Given twice, it still reads as present once.
constexpr Option Count{.longName = "--count", .help = "print how many"};
// The only repeating option here, so each use adds a value in order. Because its naming is Inputs,
// a "-" among its values counts toward the rule that standard input is named once.
constexpr Option With{.longName = "--with",
                      .valueName = "LIST",
                      .naming = Naming::Inputs,
                      .repeats = true,
                      .help = "add LIST"};
// A plain text value, so a missing or empty value is refused as "needs a value" rather than "needs
// a file name".
constexpr Option Kind{.shortName = "-k", .longName = "--kind", .valueName = "KIND", .help = "how"};
// Listed only by Pair. Leaving it out of a Pair command line is refused as "option '--mode' is
// required".
constexpr Option Mode{
    .longName = "--mode", .valueName = "MODE", .required = true, .help = "the mode"};
// In no table of the commands here.
constexpr Option Stray{.longName = "--stray", .help = "read by mistake"};

// Mode and Stray are absent from this table, so reading either from a Sample parse throws
// std::logic_error.
constexpr const Option* SampleOptions[] = {&Against, &Count, &With, &Kind};
// No minOperands, so zero operands are accepted. A third operand is refused as "too many
// operands". With no defaultOperand, Operand() on an empty list gives "".
constexpr Command Sample{.name = "sample",
                         .options = SampleOptions,
                         .operands = "[INPUT]...",
                         .maxOperands = 2,
                         .help = "a command for the tests"};

// Two files, as diff takes them, and a required option.
constexpr const Option* PairOptions[] = {&Mode, &With};
// Exactly two operands. The operands string "OLD NEW" is quoted in the too-few message. Operands
// are named as inputs, so "-" twice, or "-" both here and in --with, is refused.
constexpr Command Pair{.name = "pair",
                       .options = PairOptions,
                       .operands = "OLD NEW",
                       .operandNaming = Naming::OneInput,
                       .minOperands = 2,
                       .maxOperands = 2,
                       .help = "a command of two files"};

// Lists that are standard input when none is named, as import reads them.
constexpr const Option* ListsOptions[] = {&With, &Count};
// Any number of operands. When none is named, OperandsOrDefault() yields {"-"}. A "--with -" is
// therefore refused when no operand is given, but accepted beside an operand such as "in".
constexpr Command Lists{.name = "lists",
                        .options = ListsOptions,
                        .operands = "[INPUT]...",
                        .operandNaming = Naming::Inputs,
                        .maxOperands = AnyNumber,
                        .defaultOperand = "-",
                        .help = "a command of lists"};

// Takes args by value so the char pointers point into strings that outlive the ParseArguments
// call. The list holds only what follows the command name.
Arguments Parse(const Command& command, std::vector<std::string> args) {
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    return vantrel::cli::ParseArguments(command, pointers);
}

// Shortcut for the Sample command, which most rows use.
Arguments Parse(std::vector<std::string> args) {
    return Parse(Sample, std::move(args));
}

// One row of the parse table: the arguments and what Against, With, Count and the operands must
// read afterwards. Kind is not checked by these rows.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> against;
    std::vector<std::string> with;
    bool count;
    std::vector<std::string> operands;
};

class CommandLineParseTest : public testing::TestWithParam<ParseCase> {};

// Every row checks all four readings, so a row also proves that the options it does not mention
// stay empty or absent.
TEST_P(CommandLineParseTest, GivesEachOptionItsValues) {
    const Arguments parsed = Parse(GetParam().args);
    EXPECT_EQ(parsed.Values(Against), GetParam().against);
    EXPECT_EQ(parsed.Values(With), GetParam().with);
    EXPECT_EQ(parsed.Has(Count), GetParam().count);
    EXPECT_EQ(parsed.operands, GetParam().operands);
}

// "--" ends option reading, so "--count" and "-a" after it become operands. A lone "-" is an
// operand, not an option.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineParseTest,
    testing::Values(
        ParseCase{"Nothing", {}, {}, {}, false, {}},
        ParseCase{"ShortWithNextArgument", {"-a", "x", "in"}, {"x"}, {}, false, {"in"}},
        ParseCase{"ShortJoined", {"-ax"}, {"x"}, {}, false, {}},
        ParseCase{"LongWithEquals", {"--against=x"}, {"x"}, {}, false, {}},
        ParseCase{"ValueThatLooksLikeAnOption", {"-a", "--count"}, {"--count"}, {}, false, {}},
        ParseCase{"ValueThatIsADash", {"--against", "-"}, {"-"}, {}, false, {}},
        ParseCase{"RepeatedKeepsEvery", {"--with", "a", "--with=b"}, {}, {"a", "b"}, false, {}},
        ParseCase{"Switch", {"--count", "in"}, {}, {}, true, {"in"}},
        ParseCase{"SwitchTwiceIsOnce", {"--count", "--count"}, {}, {}, true, {}},
        ParseCase{"DashIsAnOperand", {"-", "in"}, {}, {}, false, {"-", "in"}},
        ParseCase{"AfterDoubleDashAllAreOperands",
                  {"--", "--count", "-a"},
                  {},
                  {},
                  false,
                  {"--count", "-a"}}),
    testsupport::RowName{});

// Value gives nullopt for an option not given. Values on a switch given twice is a single empty
// string.
TEST(CommandLineParseTest, ValueOfASingleOption) {
    EXPECT_EQ(Parse({"-a", "x"}).Value(Against), "x");
    EXPECT_EQ(Parse({}).Value(Against), std::nullopt);
    EXPECT_EQ(Parse({"--count", "--count"}).Values(Count), std::vector<std::string>{""});
}

// What a row allows is accepted: its required option, its fewest and most operands, standard
// input once, and the default operand in place of none.
TEST(CommandLineParseTest, AcceptsWhatTheRowAllows) {
    // "--with -" plus operands a and b is accepted, because "-" appears only once across option
    // values and operands.
    const Arguments pair = Parse(Pair, {"--mode", "m", "--with", "-", "a", "b"});
    EXPECT_EQ(pair.Value(Mode), "m");
    EXPECT_EQ(pair.operands, (std::vector<std::string>{"a", "b"}));
    // No operands, so the default "-" stands in. On the next line the operand "in" replaces the
    // default, so the "-" in --with is its only use.
    EXPECT_EQ(Parse(Lists, {}).OperandsOrDefault(), std::vector<std::string>{"-"});
    EXPECT_EQ(Parse(Lists, {"--with", "-", "in"}).OperandsOrDefault(),
              std::vector<std::string>{"in"});
    // Sample has no defaultOperand, and Operand() on no operands is the empty string.
    EXPECT_EQ(Parse(Sample, {}).Operand(), "");
}

// An option read by a command whose table does not list it would always read nothing: the
// mistake is told at once, however the option is read.
TEST(CommandLineParseTest, ReadingAnOptionNotInTheTableIsAProgrammingError) {
    // The parse itself succeeds. The logic_error comes from reading options absent from Sample's
    // table (Stray, Mode) or absent from Pair's table (Count).
    const Arguments parsed = Parse({"--count"});
    EXPECT_THROW(parsed.Has(Stray), std::logic_error);
    EXPECT_THROW(parsed.Value(Mode), std::logic_error);
    EXPECT_THROW(parsed.Values(Stray), std::logic_error);
    EXPECT_THROW(Parse(Pair, {"--mode", "m", "a", "b"}).Has(Count), std::logic_error);
}

// Rows default to Sample; the Pair and Lists rows override the command.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;
    const Command* command = &Sample;
};

class CommandLineRefusalTest : public testing::TestWithParam<RefusalCase> {};

// Only UsageError is caught, so any other exception, or none, fails the row. Message() and what()
// must carry the same text.
TEST_P(CommandLineRefusalTest, IsAUsageErrorWithItsReason) {
    try {
        Parse(*GetParam().command, GetParam().args);
        FAIL() << "accepted";
    } catch (const vantrel::cli::UsageError& error) {
        EXPECT_EQ(error.Message(), GetParam().message);
        EXPECT_STREQ(error.what(), GetParam().message.c_str());
    }
}

// Repeat messages name the spelling of the second use: "-a x --against=y" reports '--against', and
// "-kx -k x" reports '-k'. A control byte in an unknown option is shown escaped as \x1B.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRefusalTest,
    testing::Values(
        RefusalCase{"UnknownShort", {"-x"}, "unknown option '-x'"},
        RefusalCase{"UnknownLong", {"--counts"}, "unknown option '--counts'"},
        RefusalCase{"SwitchWithValue", {"--count=1"}, "unknown option '--count=1'"},
        RefusalCase{"ControlBytesEscaped", {"--\x1b[2J"}, "unknown option '--\\x1B[2J'"},
        RefusalCase{"MissingValue", {"-a"}, "option '-a' needs a file name"},
        RefusalCase{"EmptyValue", {"--with", ""}, "option '--with' needs a file name"},
        RefusalCase{"EmptyAfterEquals", {"--against="}, "option '--against' needs a file name"},
        RefusalCase{"MoreOperandsThanTaken", {"a", "b", "c"}, "too many operands"},
        RefusalCase{"MissingTextValue", {"--kind"}, "option '--kind' needs a value"},
        RefusalCase{"EmptyTextValue", {"-k", ""}, "option '-k' needs a value"},
        RefusalCase{"EmptyTextAfterEquals", {"--kind="}, "option '--kind' needs a value"},
        RefusalCase{
            "RepeatedFile", {"-a", "x", "--against=y"}, "option '--against' given more than once"},
        RefusalCase{"RepeatedText", {"-kx", "-k", "x"}, "option '-k' given more than once"},
        RefusalCase{"MissingRequired", {"a", "b"}, "option '--mode' is required", &Pair},
        RefusalCase{"FewerOperandsThanNeeded",
                    {"--mode", "m", "a"},
                    "too few operands: pair takes OLD NEW",
                    &Pair},
        RefusalCase{"NoOperands", {"--mode", "m"}, "too few operands: pair takes OLD NEW", &Pair},
        RefusalCase{
            "MoreOperandsThanTwo", {"--mode", "m", "a", "b", "c"}, "too many operands", &Pair},
        RefusalCase{"StdinTwiceAsOperands",
                    {"--mode", "m", "-", "-"},
                    "standard input ('-') given more than once",
                    &Pair},
        RefusalCase{"StdinAsOperandAndOption",
                    {"--mode", "m", "--with", "-", "-", "a"},
                    "standard input ('-') given more than once",
                    &Pair},
        RefusalCase{"StdinTwiceInOptions",
                    {"--with", "-", "--with=-", "in"},
                    "standard input ('-') given more than once",
                    &Lists},
        RefusalCase{"StdinInOptionAndByDefault",
                    {"--with", "-"},
                    "standard input ('-') given more than once: it is also the input when no "
                    "INPUT is named",
                    &Lists}),
    testsupport::RowName{});

// Linear search over the program's own command list. An unknown name throws logic_error, which the
// test does not catch as a UsageError, so the row fails.
const Command& CommandNamed(std::string_view name) {
    for (const Command* command : vantrel::cli::Commands())
        if (command->name == name)
            return *command;
    throw std::logic_error("no command " + std::string(name));
}

// Here args begins with the command's name, followed by its arguments.
struct CommandRefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};

class CommandTableRefusalTest : public testing::TestWithParam<CommandRefusalCase> {};

// The program's own rows: what each command takes is refused by the parser, before the command
// runs, and the rest by the command, before it reads an input.
TEST_P(CommandTableRefusalTest, IsAUsageErrorWithItsReason) {
    // The first argument selects the command. The rest are parsed as that command's arguments.
    const Command& command = CommandNamed(GetParam().args.front());
    try {
        const Arguments parsed =
            Parse(command, {GetParam().args.begin() + 1, GetParam().args.end()});
        // Reached only when the parser accepts. Rows such as an unknown --to format are expected
        // to be refused by run itself, and if run returns, the row fails.
        command.run(parsed);
        FAIL() << "accepted";
    } catch (const vantrel::cli::UsageError& error) {
        EXPECT_EQ(error.Message(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandTableRefusalTest,
    testing::Values(
        CommandRefusalCase{"ExportWithoutFormat",
                           {"export", "a"},
                           "option '--to' is required: nft, ipset, p2p, dat, p2b, ranges, cidr"},
        CommandRefusalCase{"ExportUnknownFormat",
                           {"export", "--to", "xml", "a"},
                           "--to: not one of nft, ipset, p2p, dat, p2b, ranges, cidr: 'xml'"},
        CommandRefusalCase{"ExportNameTwice",
                           {"export", "--to", "nft", "--name", "a", "--name", "b"},
                           "option '--name' given more than once"},
        CommandRefusalCase{
            "ExportFormatMissing", {"export", "--to"}, "option '--to' needs a value"},
        CommandRefusalCase{"ImportStdinByDefaultAndExcept",
                           {"import", "--except", "-"},
                           "standard input ('-') given more than once: it is also the input when "
                           "no INPUT is named"},
        CommandRefusalCase{"ExportStdinTwice",
                           {"export", "--to", "nft", "--except", "-", "-"},
                           "standard input ('-') given more than once"},
        CommandRefusalCase{"DiffOneList", {"diff", "a"}, "too few operands: diff takes OLD NEW"},
        CommandRefusalCase{"DiffThreeLists", {"diff", "a", "b", "c"}, "too many operands"},
        CommandRefusalCase{
            "DiffStdinTwice", {"diff", "-", "-"}, "standard input ('-') given more than once"},
        CommandRefusalCase{"FindStdinAsFileAndList",
                           {"find", "-f", "-", "-a", "-"},
                           "standard input ('-') given more than once"},
        CommandRefusalCase{"FindFileTwice",
                           {"find", "-f", "a", "-f", "b", "1.2.3.4"},
                           "option '-f' given more than once"},
        CommandRefusalCase{"BuildOutputTwice",
                           {"build", "-o", "a", "-o", "b"},
                           "option '-o' given more than once"}),
    testsupport::RowName{});

// The synopsis names each option once, by its short name where it has one, marks those that
// repeat, and brackets all but the required.
TEST(CommandLineHelpTest, SynopsisComesFromTheTable) {
    // Options appear in table order, "-a" by its short name, "--with" followed by "..." since it
    // repeats, and the operands string last. Pair's required --mode is the one unbracketed option.
    EXPECT_EQ(vantrel::cli::Synopsis(Sample),
              "sample [-a FILE] [--count] [--with LIST]... [-k KIND] [INPUT]...");
    EXPECT_EQ(vantrel::cli::Synopsis(Pair), "pair --mode MODE [--with LIST]... OLD NEW");
}

// An option's help line starts with the commands whose tables list it, in the usage's order.
TEST(CommandLineHelpTest, OptionHelpNamesTheCommandsThatListIt) {
    // 23 is the length of "build, import, export: ", and 14 on the next line is the length of
    // "import, diff: ".
    EXPECT_EQ(vantrel::cli::OptionHelp(vantrel::cli::OutputFileOption).substr(0, 23),
              "build, import, export: ");
    EXPECT_EQ(vantrel::cli::OptionHelp(vantrel::cli::CidrOption).substr(0, 14), "import, diff: ");
    // Against is in no command table of the program, so its help has no command prefix.
    EXPECT_EQ(vantrel::cli::OptionHelp(Against), "compare with FILE");
}

// Help texts are broken between words before column 79, the lines after the first indented.
TEST(CommandLineHelpTest, WrapsBetweenWordsBeforeTheLastColumn) {
    // Indent 30: two 20-character words end at column 71, and a third would pass 79. So the line
    // breaks, and the next line starts with 30 spaces.
    const std::string word(20, 'w');
    EXPECT_EQ(vantrel::cli::Wrapped(word + " " + word + " " + word, 30),
              word + " " + word + "\n" + std::string(30, ' ') + word + "\n");
    // Runs of spaces collapse to one, and the result ends in a newline.
    EXPECT_EQ(vantrel::cli::Wrapped("a  b", 0), "a b\n");
    const std::string longWord(90, 'x');
    // A word longer than the line is kept whole rather than split.
    EXPECT_EQ(vantrel::cli::Wrapped(longWord, 4), longWord + "\n");
}

// Help and version are found wherever they stand, but never as an option's value or after "--".
TEST(CommandLineHelpTest, GeneralRequestsSkipValuesAndOperandsAfterDoubleDash) {
    using vantrel::cli::GeneralRequest;
    // Builds pointers the same way as Parse, but here the command name stays in the list.
    const auto find = [](std::vector<std::string> args) {
        std::vector<char*> pointers;
        for (std::string& arg : args)
            pointers.push_back(arg.data());
        return vantrel::cli::FindGeneralRequest(pointers);
    };
    EXPECT_EQ(find({"build", "-h"}), GeneralRequest::Help);
    EXPECT_EQ(find({"--version", "build"}), GeneralRequest::Version);
    // "-h" is the value of -o, so it is not a help request. Likewise "--help" is the value of
    // --except two lines below.
    EXPECT_EQ(find({"build", "-o", "-h"}), GeneralRequest::None);
    EXPECT_EQ(find({"import", "--except", "--help"}), GeneralRequest::None);
    EXPECT_EQ(find({"build", "--", "--help"}), GeneralRequest::None);
}

} // namespace
