// The command line machinery on a command of its own, as a new command would use it: what the
// option table makes of arguments, which arguments are refused and why, and how the usage shows
// the command.
#include "CommandLine.h"

#include "Report.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vantrel::cli::Arguments;
using vantrel::cli::Command;
using vantrel::cli::Option;

constexpr Option SampleOptions[] = {
    {"-a", "--against", "FILE", false, "compare with FILE", ""},
    {"", "--count", "", false, "print how many", ""},
    {"", "--with", "LIST", true, "add LIST", ""},
};

constexpr Command Sample{"sample", SampleOptions, "[INPUT]...", 2, "a command for the tests",
                         nullptr};

Arguments Parse(std::vector<std::string> args) {
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    return vantrel::cli::ParseArguments(Sample, pointers);
}

struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> against;
    std::vector<std::string> with;
    bool count;
    std::vector<std::string> operands;
};

class CommandLineParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParseTest, GivesEachOptionItsValues) {
    const Arguments parsed = Parse(GetParam().args);
    EXPECT_EQ(parsed.Values("--against"), GetParam().against);
    EXPECT_EQ(parsed.Values("--with"), GetParam().with);
    EXPECT_EQ(parsed.Has("--count"), GetParam().count);
    EXPECT_EQ(parsed.operands, GetParam().operands);
}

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
        ParseCase{"DashIsAnOperand", {"-", "in"}, {}, {}, false, {"-", "in"}},
        ParseCase{"AfterDoubleDashAllAreOperands",
                  {"--", "--count", "-a"},
                  {},
                  {},
                  false,
                  {"--count", "-a"}}),
    testsupport::RowName{});

TEST(CommandLineParseTest, LastValueOfASingleOptionCounts) {
    EXPECT_EQ(Parse({"-a", "x", "-a", "y"}).Value("--against"), "y");
    EXPECT_EQ(Parse({}).Value("--against"), std::nullopt);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};

class CommandLineRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(CommandLineRefusalTest, IsAUsageErrorWithItsReason) {
    try {
        Parse(GetParam().args);
        FAIL() << "accepted";
    } catch (const vantrel::cli::UsageError& error) {
        EXPECT_EQ(error.Message(), GetParam().message);
        EXPECT_STREQ(error.what(), GetParam().message.c_str());
    }
}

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
        RefusalCase{"MoreOperandsThanTaken", {"a", "b", "c"}, "too many operands"}),
    testsupport::RowName{});

// The synopsis names each option once, by its short name where it has one, and marks those that
// repeat.
TEST(CommandLineHelpTest, SynopsisComesFromTheTable) {
    EXPECT_EQ(vantrel::cli::Synopsis(Sample),
              "sample [-a FILE] [--count] [--with LIST]... [INPUT]...");
}

// Help and version are found wherever they stand, but never as an option's value or after "--".
TEST(CommandLineHelpTest, GeneralRequestsSkipValuesAndOperandsAfterDoubleDash) {
    using vantrel::cli::GeneralRequest;
    const auto find = [](std::vector<std::string> args) {
        std::vector<char*> pointers;
        for (std::string& arg : args)
            pointers.push_back(arg.data());
        return vantrel::cli::FindGeneralRequest(pointers);
    };
    EXPECT_EQ(find({"build", "-h"}), GeneralRequest::Help);
    EXPECT_EQ(find({"--version", "build"}), GeneralRequest::Version);
    EXPECT_EQ(find({"build", "-o", "-h"}), GeneralRequest::None);
    EXPECT_EQ(find({"import", "--except", "--help"}), GeneralRequest::None);
    EXPECT_EQ(find({"build", "--", "--help"}), GeneralRequest::None);
}

} // namespace
