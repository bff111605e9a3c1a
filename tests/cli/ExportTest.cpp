// export: the formats that other programs load, written whole or not at all.
#include "CliRunner.h"

namespace clitest {
namespace {

// export writes to standard output, or its file as a whole, with nothing left beside it.
TEST(CliExportTest, WritesStandardOutputOrTheFileAsAWhole) {
    TempDir dir;
    WriteText(dir / "list.txt", "1.2.3.4-1.2.3.10\n1.2.3.0/30\n");
    const Outcome printed = RunCli(dir, {"export", "--to", "p2p", "--name", "Peers", "list.txt"});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, "Peers:1.2.3.0-1.2.3.10\n");
    EXPECT_EQ(printed.err, "");
    const Outcome written =
        RunCli(dir, {"export", "--to", "p2p", "--name", "Peers", "-o", "out.p2p", "list.txt"});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(ReadText(dir / "out.p2p"), printed.out);
    EXPECT_EQ(testsupport::Entries(dir.Path()), (std::vector<std::string>{"list.txt", "out.p2p"}));
    fs::create_directory(dir / "folder");
    const Outcome refused = RunCli(dir, {"export", "--to", "nft", "-o", "folder", "list.txt"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "vantrel-cli: folder: File access denied\n");
}

struct ExportFailureCase {
    std::string name;
    std::vector<std::string> args;
    int status = 1;
    std::string err;
};

class CliExportFailureTest : public testing::TestWithParam<ExportFailureCase> {};

// A failed or damaged input, an allow-list that can't be applied, an empty result or a wrong
// command line: nothing is written, to the file (the previous one stays, with no temporary file
// beside it) or to standard output.
TEST_P(CliExportFailureTest, WritesNothing) {
    TempDir dir;
    WriteText(dir / "list.txt", "1.2.3.4\n");
    WriteText(dir / "bad.txt", "5.6.7.8\nnot a range\n");
    WriteText(dir / "allow.txt", "0.0.0.0/0\n");
    WriteText(dir / "out.txt", "old\n");
    const std::vector<std::string> entries = testsupport::Entries(dir.Path());
    for (const bool toFile : {true, false}) {
        std::vector<std::string> args = {"export", "--to", "ranges"};
        if (toFile)
            args.insert(args.end(), {"-o", "out.txt"});
        args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
        const Outcome run = RunCli(dir, args);
        EXPECT_EQ(run.status, GetParam().status) << run.err;
        EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
        if (GetParam().status == 1) {
            const std::string kept = toFile ? "out.txt is kept" : "no ranges printed";
            EXPECT_TRUE(run.err.ends_with(kept + "\n") ||
                        run.err.ends_with(kept + " (--allow-empty writes an empty result)\n"))
                << run.err;
        }
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadText(dir / "out.txt"), "old\n");
        EXPECT_EQ(testsupport::Entries(dir.Path()), entries);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliExportFailureTest,
    testing::Values(
        ExportFailureCase{"DamagedInput",
                          {"list.txt", "bad.txt"},
                          1,
                          "vantrel-cli: bad.txt:2: not an IPv4 address, range or CIDR block: 'not "
                          "a range'\nvantrel-cli: an input failed: "},
        ExportFailureCase{
            "MissingInput", {"list.txt", "missing.txt"}, 1, "vantrel-cli: an input failed: "},
        ExportFailureCase{"EmptyResult",
                          {"list.txt", "--except", "allow.txt"},
                          1,
                          "vantrel-cli: no ranges left to export; "},
        ExportFailureCase{"AllowListMissing",
                          {"list.txt", "--except", "missing.txt"},
                          1,
                          "allow-list not applied"},
        ExportFailureCase{"NameForAShell",
                          {"--name", "a;reboot", "list.txt"},
                          2,
                          "vantrel-cli: --name: holds a character other than a letter, a digit, "
                          "'_' or '-': 'a;reboot'\n"},
        ExportFailureCase{"TableForAShell",
                          {"--table", "inet t\n", "list.txt"},
                          2,
                          "vantrel-cli: --table: name holds a character other than a letter, a "
                          "digit, '_' or '-': 'inet t\\n'\n"},
        ExportFailureCase{"FormatGivenTwice",
                          {"--to", "xml", "list.txt"},
                          2,
                          "vantrel-cli: option '--to' given more than once\n"}),
    testsupport::RowName{});

// An empty result is written when asked for: an empty set replaces a list that has gone.
TEST(CliExportTest, AllowEmptyWritesAnEmptyResult) {
    TempDir dir;
    WriteText(dir / "list.txt", "1.2.3.4\n");
    WriteText(dir / "allow.txt", "0.0.0.0/0\n");
    WriteText(dir / "out.txt", "old\n");
    const Outcome run = RunCli(dir, {"export", "--to", "ipset", "--allow-empty", "-o", "out.txt",
                                     "--except", "allow.txt", "list.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadText(dir / "out.txt"),
              "# 0 blocks, written by vantrel-cli export\n"
              "create vantrel hash:net family inet hashsize 1024 maxelem 65536\n");
}

// --keep-names takes each range's name from the list that gave it, P2B version 1's Latin-1 in
// UTF-8, and a range without one gets --name.
TEST(CliExportTest, KeepNamesTakesTheListsNames) {
    TempDir dir;
    WriteText(dir / "list.txt", "Scanners:1.2.3.0-1.2.3.255\n"
                                "009.000.000.000 - 009.000.000.255 , 000 , Bad, really\n"
                                "5.6.7.8\n");
    WriteBytes(dir / "list.p2b", P2bImage(1, {{"Caf\xE9", 0x01020300, 0x01020400}}));
    const Outcome run = RunCli(
        dir, {"export", "--to", "p2p", "--keep-names", "--name", "Other", "list.txt", "list.p2b"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Scanners:1.2.3.0-1.2.3.255\n"
                       "Caf\xC3\xA9:1.2.3.0-1.2.4.0\n"
                       "Other:5.6.7.8-5.6.7.8\n"
                       "Bad  really:9.0.0.0-9.0.0.255\n");
}

} // namespace
} // namespace clitest
