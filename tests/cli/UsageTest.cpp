// The command line as a whole: usage errors and their status, and the help's width.
#include "CliRunner.h"
#include "rangefile/RangeText.h"

#include <string_view>

namespace clitest {
namespace {

// A line of 80 characters or more wraps in an 80-column terminal or console, often mid-word.
TEST(CliHelpTest, FitsEightyColumns) {
    TempDir dir;
    const Outcome run = RunCli(dir, {"--help"});
    ASSERT_EQ(run.status, 0);
    for (const std::string_view line : rangefile::SplitLines(run.out))
        EXPECT_LE(line.size(), 79u) << line;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string errStart;

    friend void PrintTo(const UsageCase& row, std::ostream* os) { *os << row.name; }
};

class CliUsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(CliUsageTest, ExitsWithTheConventionalStatus) {
    TempDir dir;
    const Outcome run = RunCli(dir, GetParam().args);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.err.substr(0, GetParam().errStart.size()), GetParam().errStart) << run.err;
    if (GetParam().status == 2) {
        EXPECT_NE(run.err.find("usage: vantrel-cli build"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliUsageTest,
    testing::Values(
        UsageCase{"NoCommand", {}, 2, "vantrel-cli: missing command"},
        UsageCase{"UnknownCommand", {"make"}, 2, "vantrel-cli: unknown command 'make'"},
        UsageCase{"UnknownOption", {"build", "-x"}, 2, "vantrel-cli: unknown option '-x'"},
        UsageCase{
            "OutputWithoutName", {"build", "-o"}, 2, "vantrel-cli: option '-o' needs a file name"},
        UsageCase{"OutputEmpty",
                  {"build", "-o", "", "list.txt"},
                  2,
                  "vantrel-cli: option '-o' needs a file name"},
        UsageCase{"OutputEqualsEmpty",
                  {"build", "--output=", "list.txt"},
                  2,
                  "vantrel-cli: option '--output' needs a file name"},
        UsageCase{"FileEmpty",
                  {"find", "-f", "", "1.2.3.4"},
                  2,
                  "vantrel-cli: option '-f' needs a file name"},
        UsageCase{"OutputOnlyForBuild", {"dump", "-o", "x"}, 2, "vantrel-cli: unknown option '-o'"},
        UsageCase{"TwoInputs", {"check", "a", "b"}, 2, "vantrel-cli: too many operands"},
        UsageCase{
            "MergeOnlyForImport", {"build", "--merge"}, 2, "vantrel-cli: unknown option '--merge'"},
        UsageCase{"ImportUnknownOption", {"import", "-m"}, 2, "vantrel-cli: unknown option '-m'"},
        UsageCase{"ImportStdinTwice",
                  {"import", "--except", "-", "-"},
                  2,
                  "vantrel-cli: standard input ('-') given more than once"},
        UsageCase{"ExceptStdinAndNoInput",
                  {"import", "--except", "-"},
                  2,
                  "vantrel-cli: standard input ('-') given more than once: it is also the input "
                  "when no INPUT is named"},
        UsageCase{"ExceptWithoutName",
                  {"import", "--except"},
                  2,
                  "vantrel-cli: option '--except' needs a file name"},
        UsageCase{"FileOnlyForFind", {"dump", "-f", "x"}, 2, "vantrel-cli: unknown option '-f'"},
        UsageCase{"Help", {"--help"}, 0, ""}, UsageCase{"HelpAfterCommand", {"build", "-h"}, 0, ""},
        UsageCase{"Version", {"--version"}, 0, ""}),
    testsupport::RowName{});

} // namespace
} // namespace clitest
