// check: the lines it reports and the status it ends with.
#include "CliRunner.h"

namespace clitest {
namespace {

TEST(CliCheckTest, ReportsEveryFailingLineAndWarnsAboutStorage) {
    TempDir dir;
    const Outcome run = RunCli(dir, {"check", "-"},
                               "1.2.3.4-5.6.7.8\n"
                               "1.2.3.4-5.6.7\n"
                               "10.0.0.1-10.0.0.300\n"
                               "10.0.0.9-10.0.0.1\n"
                               "x\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: <stdin>:2: '' is not a valid integer value\n"
                       "vantrel-cli: <stdin>:3: warning: end octet 4 is 300, stored as 44\n"
                       "vantrel-cli: <stdin>:4: warning: start 10.0.0.9 is above end 10.0.0.1\n"
                       "vantrel-cli: <stdin>:5: '' is not a valid integer value\n");
    EXPECT_EQ(run.out, "<stdin>: 5 lines, 2 failed, 2 with warnings\n");
    EXPECT_FALSE(fs::exists(dir / "iprange.ipr"));
}

TEST(CliCheckTest, WarningsAloneDoNotFail) {
    TempDir dir;
    WriteText(dir / "list.txt", "1.2.3.4-5.6.7.-1\n");
    const Outcome run = RunCli(dir, {"check", "list.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "vantrel-cli: list.txt:1: warning: end octet 4 is -1, stored as 255\n");
    EXPECT_EQ(run.out, "list.txt: 1 lines, 0 failed, 1 with warnings\n");
}

} // namespace
} // namespace clitest
