// find: the records that hold each address, from operands and from lists of addresses.
#include "CliRunner.h"
#include "rangefile/RangeText.h"

namespace clitest {
namespace {

// Records are numbered from 1 in file order, and every record holding an address is printed, not
// only the first; one address not found is enough for status 1.
TEST(CliFindTest, PrintsEveryRecordThatHoldsTheAddress) {
    TempDir dir;
    ASSERT_EQ(RunCli(dir, {"build", "-o", "lists.ipr"},
                     "10.0.0.1-10.0.0.255\n0.0.0.0-255.255.255.255\n10.0.0.9-10.0.0.1\n"
                     "10.0.0.5-10.0.0.5\n")
                  .status,
              0);
    Outcome run = RunCli(dir, {"find", "-f", "lists.ipr", "10.0.0.5", "0.0.0.0"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Each address in turn, with its records in the file's order; a record whose start is above
    // its end holds nothing.
    EXPECT_EQ(run.out, "10.0.0.5: record 1: 10.0.0.1-10.0.0.255\n"
                       "10.0.0.5: record 2: 0.0.0.0-255.255.255.255\n"
                       "10.0.0.5: record 4: 10.0.0.5-10.0.0.5\n"
                       "0.0.0.0: record 2: 0.0.0.0-255.255.255.255\n");
    // A build without -o writes the range file that --file names below. find accepts --file=NAME
    // as well as -f NAME, also after the operands.
    ASSERT_EQ(RunCli(dir, {"build"}, "1.1.1.1-1.1.1.1\n").status, 0);
    run = RunCli(dir, {"find", "1.1.1.1", "1.1.1.2", "--file=iprange.ipr"});
    // The found address is still answered; the missing one gets a 'not found' line on standard
    // output and makes the status 1.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "1.1.1.1: record 1: 1.1.1.1-1.1.1.1\n1.1.1.2: not found\n");
}

// One refused find run: the arguments it must fail on, the range file to place beforehand, the
// status, and the first line it must write to standard error.
struct FindFailureCase {
    const char* name;
    std::vector<std::string> args;
    Bytes file; // iprange.ipr, when not empty
    // 2 for a refused command line, 1 for a missing or damaged range file.
    int status;
    std::string err;

    friend void PrintTo(const FindFailureCase& row, std::ostream* os) { *os << row.name; }
};

class CliFindFailureTest : public testing::TestWithParam<FindFailureCase> {};

// Without file bytes the directory has no iprange.ipr, which is what the MissingFile row needs.
TEST_P(CliFindFailureTest, IsReported) {
    TempDir dir;
    if (!GetParam().file.empty())
        WriteBytes(dir / "iprange.ipr", GetParam().file);
    const Outcome run = RunCli(dir, GetParam().args);
    EXPECT_EQ(run.status, GetParam().status);
    // Only stderr's first line, through its newline, is compared. If stderr has no newline, find
    // gives npos, npos + 1 wraps to 0, and an empty string is compared.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), GetParam().err);
}

// Offsets point at the damage, and record n starts at 6 + 14 * (n - 1). CutRecord's 19 bytes are
// the 6 header bytes and 13 of record 1, reported at offset 6. RecordByte's last byte, at offset
// 19, should close the record with 0x0A. CutHeader stops at offset 3 of a 6-byte header.
// WrongCount's header has no records after it, so its count byte at offset 2 must be 0x00.
INSTANTIATE_TEST_SUITE_P(
    Table, CliFindFailureTest,
    testing::Values(
        FindFailureCase{"NoAddress", {"find"}, {}, 2, "vantrel-cli: missing address\n"},
        FindFailureCase{
            "BadAddress", {"find", "1.2.3"}, {}, 2, "vantrel-cli: not an IPv4 address: '1.2.3'\n"},
        FindFailureCase{"Range",
                        {"find", "1.2.3.4-1.2.3.5"},
                        {},
                        2,
                        "vantrel-cli: not an IPv4 address: '1.2.3.4-1.2.3.5'\n"},
        FindFailureCase{"StandardInputTwice",
                        {"find", "-f", "-", "-a", "-"},
                        {},
                        2,
                        "vantrel-cli: standard input ('-') given more than once\n"},
        FindFailureCase{"ListWithoutName",
                        {"find", "-a"},
                        {},
                        2,
                        "vantrel-cli: option '-a' needs a file name\n"},
        FindFailureCase{"FileWithoutName",
                        {"find", "1.2.3.4", "-f"},
                        {},
                        2,
                        "vantrel-cli: option '-f' needs a file name\n"},
        FindFailureCase{"MissingFile",
                        {"find", "1.2.3.4"},
                        {},
                        1,
                        "vantrel-cli: iprange.ipr: No such file or directory\n"},
        FindFailureCase{
            "CutRecord",
            {"find", "1.2.3.4"},
            CutTo(OneRecordFile, 19),
            1,
            "vantrel-cli: iprange.ipr: offset 6: file ends inside record 1 (13 of 14 bytes)\n"},
        FindFailureCase{
            "RecordByte",
            {"find", "1.2.3.4"},
            HexBytes("11 03 01 00 00 00  00 00 00 00 01 00 A8 C0 FE 00 A8 C0 0D 0B"),
            1,
            "vantrel-cli: iprange.ipr: offset 19: record byte is 0x0B, expected 0x0A\n"},
        FindFailureCase{"CutHeader",
                        {"find", "1.2.3.4"},
                        HexBytes("11 03 01"),
                        1,
                        "vantrel-cli: iprange.ipr: offset 3: file ends inside the header\n"},
        FindFailureCase{"WrongCount",
                        {"find", "192.168.0.1"},
                        HexBytes("11 03 02 00 00 00"),
                        1,
                        "vantrel-cli: iprange.ipr: offset 2: count byte is 0x02, expected 0x00\n"}),
    testsupport::RowName{});

// Operands alone are answered in one pass over the range file; beside a list, from an index of
// it. Both give the same answers in the same order, the same errors and the same status, also when
// the damage comes after a record that holds an address.
struct FindPathCase {
    const char* name;
    Bytes file; // iprange.ipr
    // The operands, in order; an address given twice is answered twice.
    std::vector<std::string> addresses;
    // 1 when any address is not found or the file is damaged, 0 otherwise.
    int status;
    // Expected in both runs; empty once damage is found, even when a record before the damage
    // holds an address.
    std::string out;
    std::string err;

    friend void PrintTo(const FindPathCase& row, std::ostream* os) { *os << row.name; }
};

class CliFindPathTest : public testing::TestWithParam<FindPathCase> {};

// Runs find twice on one file: with the addresses alone, and beside -a naming an empty list, which
// adds no address but sends the operands through the other path. Status, stdout and stderr must
// match the row exactly both times.
TEST_P(CliFindPathTest, OperandsAloneAnsweredAsBesideAList) {
    TempDir dir;
    WriteBytes(dir / "iprange.ipr", GetParam().file);
    WriteText(dir / "empty.txt", "");
    std::vector<std::string> alone{"find"};
    alone.insert(alone.end(), GetParam().addresses.begin(), GetParam().addresses.end());
    std::vector<std::string> withList{"find", "-a", "empty.txt"};
    withList.insert(withList.end(), GetParam().addresses.begin(), GetParam().addresses.end());
    for (const std::vector<std::string>& args : {alone, withList}) {
        // Marks which run failed: args[1] is the first address when run alone, or '-a' when run
        // with the list.
        SCOPED_TRACE(args[1]);
        const Outcome run = RunCli(dir, args);
        EXPECT_EQ(run.status, GetParam().status);
        EXPECT_EQ(run.out, GetParam().out);
        EXPECT_EQ(run.err, GetParam().err);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliFindPathTest,
    testing::Values(
        FindPathCase{"OrderGivenRepeatsAndEdges",
                     // 0.0.0.0-255.255.255.255, 192.168.0.1-192.168.0.254, a reversed
                     // 192.168.0.254-192.168.0.1, 255.255.255.255-255.255.255.255.
                     HexBytes("11 03 04 00 00 00"
                              "00000000 00000000 FFFFFFFF 0D0A"
                              "00000000 0100A8C0 FE00A8C0 0D0A"
                              "00000000 FE00A8C0 0100A8C0 0D0A"
                              "00000000 FFFFFFFF FFFFFFFF 0D0A"),
                     {"255.255.255.255", "192.168.0.9", "0.0.0.0", "192.168.0.9", "192.168.0.255"},
                     0,
                     "255.255.255.255: record 1: 0.0.0.0-255.255.255.255\n"
                     "255.255.255.255: record 4: 255.255.255.255-255.255.255.255\n"
                     "192.168.0.9: record 1: 0.0.0.0-255.255.255.255\n"
                     "192.168.0.9: record 2: 192.168.0.1-192.168.0.254\n"
                     "0.0.0.0: record 1: 0.0.0.0-255.255.255.255\n"
                     "192.168.0.9: record 1: 0.0.0.0-255.255.255.255\n"
                     "192.168.0.9: record 2: 192.168.0.1-192.168.0.254\n"
                     "192.168.0.255: record 1: 0.0.0.0-255.255.255.255\n",
                     ""},
        FindPathCase{"NotFoundInTurn",
                     OneRecordFile,
                     {"10.0.0.1", "192.168.0.1", "192.168.0.255"},
                     1,
                     "10.0.0.1: not found\n"
                     "192.168.0.1: record 1: 192.168.0.1-192.168.0.254\n"
                     "192.168.0.255: not found\n",
                     ""},
        FindPathCase{"EmptyFile",
                     HexBytes("11 03 00 00 00 00"),
                     {"192.168.0.1"},
                     1,
                     "192.168.0.1: not found\n",
                     ""},
        FindPathCase{"CutRecordAfterAMatch",
                     CutTo(HexBytes("11 03 02 00 00 00" + Record + Record), 33),
                     {"192.168.0.1"},
                     1,
                     "",
                     "vantrel-cli: iprange.ipr: offset 20: file ends inside record 2 (13 of 14 "
                     "bytes)\n"},
        FindPathCase{"RecordByteAfterAMatch",
                     HexBytes("11 03 02 00 00 00" + Record + "00000000 0100A8C0 FE00A8C0 0D0B"),
                     {"192.168.0.1", "10.0.0.1"},
                     1,
                     "",
                     "vantrel-cli: iprange.ipr: offset 33: record byte is 0x0B, expected 0x0A\n"}),
    testsupport::RowName{});

// find -a: lists of addresses, answered after the operands, each line in turn.
struct FindListCase {
    const char* name;
    std::vector<std::string> args;
    std::string list; // list.txt
    // Fed to standard input; read by rows that name '-'.
    std::string input;
    int status;
    // --found rows expect each held line as it came, keeping leading blanks and a '# comment',
    // with CRLF turned into LF and a newline added to a last line that had none; operands print as
    // given.
    std::string out;
    std::string err;

    friend void PrintTo(const FindListCase& row, std::ostream* os) { *os << row.name; }
};

class CliFindListTest : public testing::TestWithParam<FindListCase> {};

TEST_P(CliFindListTest, AnswersEachAddress) {
    TempDir dir;
    ASSERT_EQ(
        RunCli(dir, {"build"}, "10.0.0.0-10.0.0.255\n0.0.0.0-0.0.0.0\n10.0.0.7-10.0.0.7\n").status,
        0);
    // Written for every row, even empty; MissingList names none.txt, which is never made.
    WriteText(dir / "list.txt", GetParam().list);
    std::vector<std::string> args{"find"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const Outcome run = RunCli(dir, args, GetParam().input);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliFindListTest,
    testing::Values(FindListCase{"OperandsFirst",
                                 {"-a", "list.txt", "10.0.0.7"},
                                 "10.0.0.1\n\n# from the log\n \t9.9.9.9 # twice\n",
                                 "",
                                 1,
                                 "10.0.0.7: record 1: 10.0.0.0-10.0.0.255\n"
                                 "10.0.0.7: record 3: 10.0.0.7-10.0.0.7\n"
                                 "10.0.0.1: record 1: 10.0.0.0-10.0.0.255\n"
                                 "9.9.9.9: not found\n",
                                 ""},
                    FindListCase{"AllFound",
                                 {"-a", "list.txt"},
                                 "0.0.0.0\r\n10.0.0.255\r\n",
                                 "",
                                 0,
                                 "0.0.0.0: record 2: 0.0.0.0-0.0.0.0\n"
                                 "10.0.0.255: record 1: 10.0.0.0-10.0.0.255\n",
                                 ""},
                    FindListCase{"EmptyList", {"-a", "list.txt"}, "", "", 0, "", ""},
                    FindListCase{"BadLineReportedOthersAnswered",
                                 {"-a", "list.txt"},
                                 "10.0.0.1\n10.0.0.0/24\n\x1B[2J\n10.0.0.2\n",
                                 "",
                                 1,
                                 "10.0.0.1: record 1: 10.0.0.0-10.0.0.255\n"
                                 "10.0.0.2: record 1: 10.0.0.0-10.0.0.255\n",
                                 "vantrel-cli: list.txt:2: not an IPv4 address: '10.0.0.0/24'\n"
                                 "vantrel-cli: list.txt:3: not an IPv4 address: '\\x1B[2J'\n"},
                    FindListCase{
                        "IPv6Skipped",
                        {"-a", "list.txt"},
                        "2001:db8::1\n10.0.0.1\n::ffff:10.0.0.1\n",
                        "",
                        0,
                        "10.0.0.1: record 1: 10.0.0.0-10.0.0.255\n"
                        "::ffff:10.0.0.1: record 1: 10.0.0.0-10.0.0.255\n",
                        "vantrel-cli: list.txt: 1 IPv6 entry skipped (the range file holds IPv4 "
                        "only)\n"},
                    FindListCase{"ListsInTurn",
                                 {"-a", "-", "-a", "list.txt"},
                                 "10.0.0.9\n",
                                 "9.9.9.9\n",
                                 1,
                                 "9.9.9.9: not found\n10.0.0.9: record 1: 10.0.0.0-10.0.0.255\n",
                                 ""},
                    FindListCase{"RangeFileFromStandardInput",
                                 {"-f", "-", "-a", "list.txt"},
                                 "1.2.3.4\n",
                                 std::string("\x11\x03\x01\x00\x00\x00"
                                             "\x00\x00\x00\x00\x04\x03\x02\x01\x04\x03\x02\x01\r\n",
                                             20),
                                 0,
                                 "1.2.3.4: record 1: 1.2.3.4-1.2.3.4\n",
                                 ""},
                    FindListCase{"MissingList",
                                 {"-a", "none.txt", "10.0.0.1"},
                                 "",
                                 "",
                                 1,
                                 "10.0.0.1: record 1: 10.0.0.0-10.0.0.255\n",
                                 "vantrel-cli: none.txt: No such file or directory\n"}),
    testsupport::RowName{});

// With --found, only the lines of the addresses held, each as it came.
INSTANTIATE_TEST_SUITE_P(
    Found, CliFindListTest,
    testing::Values(
        FindListCase{"LinesAsTheyCame",
                     {"--found", "-a", "list.txt", "10.0.0.7", "9.9.9.9"},
                     "10.0.0.1\n\n# from the log\n \t9.9.9.9 # twice\n 10.0.0.2\t# kept\r\n0.0.0.0",
                     "",
                     1,
                     "10.0.0.7\n10.0.0.1\n 10.0.0.2\t# kept\n0.0.0.0\n",
                     ""},
        FindListCase{"WithBadLines",
                     {"--found", "-a", "list.txt"},
                     "10.0.0.1\n10.0.0.0/24\n10.0.0.2\n",
                     "",
                     1,
                     "10.0.0.1\n10.0.0.2\n",
                     "vantrel-cli: list.txt:2: not an IPv4 address: '10.0.0.0/24'\n"},
        FindListCase{"OperandsAlone",
                     {"--found", "9.9.9.9", "10.0.0.7", "0.0.0.0"},
                     "",
                     "",
                     1,
                     "10.0.0.7\n0.0.0.0\n",
                     ""},
        FindListCase{"AllFound", {"--found", "-a", "-"}, "", "10.0.0.9\n", 0, "10.0.0.9\n", ""}),
    testsupport::RowName{});

// Each address is answered as soon as its line has arrived, while the list is still open.
TEST(CliFindTest, AnswersEachAddressAsItArrives) {
    TempDir dir;
    ASSERT_EQ(RunCli(dir, {"build"}, "10.0.0.0-10.0.0.255\n").status, 0);
    // Standard input stays open between writes, so each ReadUntil succeeds only if the answer is
    // written before the list ends.
    CliProcess process(dir, {"find", "-a", "-"});
    process.Write("10.0.0.1\n");
    EXPECT_EQ(process.ReadUntil("\n"), "10.0.0.1: record 1: 10.0.0.0-10.0.0.255\n");
    process.Write("bad\n9.9.9.9\n");
    EXPECT_EQ(process.ReadUntil("\n"), "9.9.9.9: not found\n");
    process.Write("10.0.0.2\n");
    EXPECT_EQ(process.ReadUntil("\n"), "10.0.0.2: record 1: 10.0.0.0-10.0.0.255\n");
    process.CloseInput();
    EXPECT_EQ(process.ReadUntil("\n"), "");
    EXPECT_EQ(process.Wait(), 1);
    EXPECT_EQ(process.Errors(), "vantrel-cli: <stdin>:2: not an IPv4 address: 'bad'\n");
}

// With --found too, each address held is printed as soon as its line has arrived, and the
// answers held back to be made together go out before the message about a bad line.
TEST(CliFindTest, FoundAnswersEachAddressAsItArrives) {
    TempDir dir;
    ASSERT_EQ(RunCli(dir, {"build"}, "10.0.0.0-10.0.0.255\n").status, 0);
    CliProcess process(dir, {"find", "--found", "-a", "-"}, true);
    process.Write("10.0.0.1\n9.9.9.9\n");
    EXPECT_EQ(process.ReadUntil("\n"), "10.0.0.1\n");
    process.Write("9.9.9.8\n10.0.0.2 # two\nbad\n");
    // Answer and message are read as one stream here, so the held-back answer must come out ahead
    // of the message about the bad line after it.
    EXPECT_EQ(process.ReadUntil("'bad'\n"),
              "10.0.0.2 # two\nvantrel-cli: <stdin>:5: not an IPv4 address: 'bad'\n");
    process.CloseInput();
    EXPECT_EQ(process.ReadUntil("\n"), "");
    EXPECT_EQ(process.Wait(), 1);
}

// find -a on a list that stays open, as "tail -f access.log | vantrel-cli find -a -": a line past
// the limit, a line holding a NUL byte, NUL bytes past the limit, invalid UTF-8 and other binary
// bytes are each reported with their line, and the address after each is still answered as it
// arrives.
TEST(CliFindTest, ListThatStaysOpenGoesOnPastEveryBadLine) {
    TempDir dir;
    ASSERT_EQ(RunCli(dir, {"build"}, "10.0.0.0-10.0.0.255\n").status, 0);
    CliProcess process(dir, {"find", "-a", "-"});
    // The suffix of every answer, since every address here lies in the one record.
    const std::string answer = ": record 1: 10.0.0.0-10.0.0.255\n";
    ASSERT_TRUE(process.Write("10.0.0.1\n"));
    EXPECT_EQ(process.ReadUntil("\n"), "10.0.0.1" + answer);
    // In order: 'x' bytes running 100000 past the limit, a NUL 8 bytes into the line, three
    // limits' worth of NULs ending in CRLF, an invalid UTF-8 pair, and control bytes ending in
    // CRLF.
    const std::vector<std::string> badLines = {
        std::string(rangefile::MaxLineLength + 100000, 'x') + "\n",
        std::string("10.0.0.9\0junk\n", 14),
        std::string(3 * rangefile::MaxLineLength, '\0') + "\r\n",
        "\xC3\x28 10.0.0.9\n",
        "\x01\x02\x7F\x1B[2J\r\n",
    };
    std::uint64_t offset = 9;
    std::vector<std::uint64_t> starts;
    for (std::size_t i = 0; i < badLines.size(); ++i) {
        starts.push_back(offset);
        const std::string address = "10.0.0." + std::to_string(i + 2);
        ASSERT_TRUE(process.Write(badLines[i] + address + "\n"));
        EXPECT_EQ(process.ReadUntil("\n"), address + answer) << i;
        offset += badLines[i].size() + address.size() + 1;
    }
    process.CloseInput();
    EXPECT_EQ(process.ReadUntil("\n"), "");
    EXPECT_EQ(process.Wait(), 1);
    EXPECT_EQ(process.Errors(),
              "vantrel-cli: <stdin>:2: line longer than 1048576 bytes\n"
              "vantrel-cli: <stdin>:4: binary input: NUL byte at offset " +
                  std::to_string(starts[1] + 8) +
                  "\n"
                  "vantrel-cli: <stdin>:6: binary input: NUL byte at offset " +
                  std::to_string(starts[2]) +
                  "\n"
                  "vantrel-cli: <stdin>:8: not an IPv4 address: '\\xC3( 10.0.0.9'\n"
                  "vantrel-cli: <stdin>:10: not an IPv4 address: '\\x01\\x02\\x7F\\x1B[2J'\n");
}

} // namespace
} // namespace clitest
