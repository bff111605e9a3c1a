// diff: what changed between two lists, and its status.
#include "CliRunner.h"

namespace clitest {
namespace {

// Exit status tells three outcomes: 1 when the lists differ, 0 when they hold the same addresses,
// and 2 for a damaged input or a refused command line, with nothing printed in that case.
TEST(CliDiffTest, PrintsWhatChangedWithItsDirectionAndDiffsStatus) {
    TempDir dir;
    WriteBytes(dir / "old", ToBytes("1.0.0.0-1.0.0.10\n2.0.0.0/24\n255.255.255.255\n"));
    WriteBytes(dir / "new", ToBytes("1.0.0.5-1.0.0.20\n0.0.0.0\n2.0.0.0/24\n"));
    WriteBytes(dir / "cut.ipr", HexBytes("11 03 01 00 00 00 00 00"));
    Outcome run = RunCli(dir, {"diff", "old", "new"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "+0.0.0.0-0.0.0.0\n-1.0.0.0-1.0.0.4\n+1.0.0.11-1.0.0.20\n"
                       "-255.255.255.255-255.255.255.255\n");
    run = RunCli(dir, {"diff", "--count", "old", "new"});
    EXPECT_EQ(run.out, "-2 6\n+2 11\n");
    run = RunCli(dir, {"diff", "--cidr", "old", "new"});
    EXPECT_EQ(run.out, "+0.0.0.0\n-1.0.0.0/30\n-1.0.0.4\n+1.0.0.11\n+1.0.0.12/30\n"
                       "+1.0.0.16/30\n+1.0.0.20\n-255.255.255.255\n");
    run = RunCli(dir, {"diff", "old", "-"}, "255.255.255.255\n1.0.0.0/28\n1.0.0.0-1.0.0.4\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "+1.0.0.11-1.0.0.15\n-2.0.0.0-2.0.0.255\n");
    run = RunCli(dir, {"diff", "old", "old"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    run = RunCli(dir, {"diff", "old", "cut.ipr"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vantrel-cli: cut.ipr: offset 6: file ends inside record 1 (2 of 14 bytes)\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"diff", "old"},
                                                 {"diff", "-", "-"},
                                                 {"diff", "--except", "old", "old", "new"}}) {
        run = RunCli(dir, args);
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
} // namespace clitest
