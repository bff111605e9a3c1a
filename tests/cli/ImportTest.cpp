// import: lists of every form read, printed, merged, intersected, counted and excepted.
#include "CliRunner.h"
#include "rangefile/AddressText.h"
#include "rangefile/RangeText.h"

#include <algorithm>
#include <random>

#ifndef _WIN32
#include <sched.h>
#endif

namespace clitest {
namespace {

TEST(CliImportTest, PrintsEveryRangeInInputOrder) {
    TempDir dir;
    const Outcome run = RunCli(dir, {"import"},
                               "# blocked\r\n"
                               "10.1.2.3/8\r\n"
                               "\r\n"
                               "  1.2.3.4  # one host\n"
                               "Example Net:5.6.7.0 - 5.6.7.255\n"
                               "1.2.3.4");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, OwnNetworkWarning(16777216));
    EXPECT_EQ(run.out, "10.0.0.0-10.255.255.255\n"
                       "1.2.3.4-1.2.3.4\n"
                       "5.6.7.0-5.6.7.255\n"
                       "1.2.3.4-1.2.3.4\n");
}

TEST(CliImportTest, ReportsEveryBadLineAsItStandsAndPrintsTheGoodOnes) {
    TempDir dir;
    WriteText(dir / "list.txt", "1.2.3.4\r\n"
                                "1.2.3.256 # typo\r\n"
                                "9.9.9.9-1.1.1.1\n"
                                "5.6.7.8/33\n"
                                "5.6.7.8/255.0.255.0\n"
                                "5.6.7.8/32\n");
    for (const bool merge : {false, true}) {
        std::vector<std::string> args = {"import", "list.txt"};
        if (merge)
            args.insert(args.begin() + 1, "--merge");
        const Outcome run = RunCli(dir, args);
        EXPECT_EQ(run.status, 1);
        // A merge of part of a list is not printed: a pipe would take it for the whole.
        EXPECT_EQ(run.err, "vantrel-cli: list.txt:2: not an IPv4 address, range or CIDR block: "
                           "'1.2.3.256 # typo'\n"
                           "vantrel-cli: list.txt:3: start above end: '9.9.9.9-1.1.1.1'\n"
                           "vantrel-cli: list.txt:4: not an IPv4 address, range or CIDR block: "
                           "'5.6.7.8/33'\n"
                           "vantrel-cli: list.txt:5: not a contiguous netmask (ones, then zeros): "
                           "'5.6.7.8/255.0.255.0'\n" +
                               std::string(merge ? NothingPrinted : ""));
        EXPECT_EQ(run.out, merge ? "" : "1.2.3.4-1.2.3.4\n5.6.7.8-5.6.7.8\n");
    }
}

// Long outputs are compared whole; a difference is shown where it starts rather than as a diff,
// which for hundreds of thousands of lines would take more memory than the machine has.
testing::AssertionResult SameText(const std::string& actual, const std::string& expected) {
    if (actual == expected)
        return testing::AssertionSuccess();
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
        actual.begin());
    return testing::AssertionFailure()
           << actual.size() << " bytes against " << expected.size() << ", first difference at byte "
           << at << ": '" << actual.substr(at, 60) << "' against '" << expected.substr(at, 60)
           << "'";
}

// A long list is converted in pieces; its bad lines are still reported in order, each with its
// own line, whatever its line breaks.
TEST(CliImportTest, BadLinesOfALongListAreReportedInOrder) {
    TempDir dir;
    std::string list, expectedErr, expectedOut;
    std::uint64_t addresses = 0;
    for (int i = 0; i < 60000; ++i) {
        const std::string number = std::to_string(i);
        if (i % 7919 == 1) {
            list += "bad " + number + (i % 2 == 0 ? "\r\n" : "\r");
            expectedErr += "vantrel-cli: list.txt:" + std::to_string(i + 1) +
                           ": not an IPv4 address, range or CIDR block: 'bad " + number + "'\n";
        } else {
            const std::string address =
                "10." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ".1";
            list += address + (i % 3 == 0 ? "\r\n" : "\n");
            expectedOut += address + "-" + address + "\n";
            ++addresses;
        }
    }
    WriteText(dir / "list.txt", list);
    const Outcome run = RunCli(dir, {"import", "list.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, expectedErr + OwnNetworkWarning(addresses));
    EXPECT_TRUE(SameText(run.out, expectedOut));
    // The merge reports the same lines in the same order, and prints nothing.
    expectedErr += NothingPrinted;
    const Outcome merged = RunCli(dir, {"import", "--merge", "list.txt"});
    EXPECT_EQ(merged.status, 1);
    EXPECT_EQ(merged.err, expectedErr);
    EXPECT_EQ(merged.out, "");
#ifndef _WIN32
    // On one processor the reading thread converts every piece itself; the programs this test
    // starts keep the processors it has when it starts them.
    cpu_set_t all, one;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const Outcome alone = RunCli(dir, {"import", "--merge", "list.txt"});
    ::sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(alone.err, expectedErr);
    EXPECT_EQ(alone.out, "");
#endif
}

TEST(CliImportTest, MergeJoinsOverlappingAndAdjacentRangesInOrder) {
    TempDir dir;
    const Outcome run = RunCli(dir, {"import", "--merge", "-"},
                               "255.255.255.255\n"
                               "1.0.0.10-1.0.0.20\n"
                               "0.0.0.0/24\n"
                               "1.0.0.0-1.0.0.9\n"
                               "1.0.0.5\n"
                               "255.255.255.0/25\n"
                               "255.255.255.128-255.255.255.254\n"
                               "1.0.0.22\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "0.0.0.0-0.0.0.255\n"
                       "1.0.0.0-1.0.0.20\n"
                       "1.0.0.22-1.0.0.22\n"
                       "255.255.255.0-255.255.255.255\n");
}

// A merged result with nothing to cut out is printed many lines at a time: the lines must be
// those of the path through an allow-list, across the blocks' edges, with octets of every length
// and the ends of the address space.
TEST(CliImportTest, MergedLinesInBlocksAreTheLinesOneByOne) {
    TempDir dir;
    std::string list = "255.255.255.255\n0.0.0.0-0.0.0.9\n";
    std::string expected = "0.0.0.0-0.0.0.9\n";
    for (std::uint32_t i = 1; i <= 1000; ++i) {
        const rangefile::TStoredRange range{i * 4000037u, i * 4000037u + i % 300};
        std::string line;
        rangefile::AppendRangeLine(line, range);
        list.insert(0, line);
        expected += line;
    }
    expected += "255.255.255.255-255.255.255.255\n";
    WriteBytes(dir / "list.txt", ToBytes(list));
    // An allow-list of an address in none of the ranges leaves the result as it is.
    WriteBytes(dir / "allow.txt", ToBytes("0.0.0.10\n"));
    const Outcome merged = RunCli(dir, {"import", "--merge", "list.txt"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, expected);
    const Outcome excepted = RunCli(dir, {"import", "--except", "allow.txt", "list.txt"});
    EXPECT_EQ(excepted.status, 0) << excepted.err;
    EXPECT_EQ(excepted.out, expected);
    EXPECT_EQ(merged.err, excepted.err);
}

// A list of 8 MiB or more read from a file is kept by the first byte of its ranges as it comes;
// from a pipe, whose length is not known, it is not. Both must give the same result, in each
// command that merges a list: ranges over every first byte, overlapping and touching within and
// across the first bytes, and one over whole first bytes.
TEST(CliImportTest, LongListFromAFileMergesAsFromAPipe) {
    TempDir dir;
    std::mt19937 random(30);
    std::string list = "5.0.0.0-10.0.0.16\n";
    while (list.size() < (std::size_t{9} << 20)) {
        const std::uint32_t start = static_cast<std::uint32_t>(random());
        const std::uint32_t length = static_cast<std::uint32_t>(random()) >> (18 + random() % 14);
        rangefile::AppendRangeLine(
            list, {start, start > UINT32_MAX - length ? UINT32_MAX : start + length});
    }
    WriteBytes(dir / "list.txt", ToBytes(list));
    WriteBytes(dir / "other.txt", ToBytes("1.0.0.0/8\n200.1.2.3\n"));
    const std::vector<std::vector<std::string>> commands = {
        {"import", "--merge", "--cidr", "LIST", "other.txt"},
        {"import", "--except", "other.txt", "LIST"},
        {"import", "--common", "LIST", "other.txt"},
        {"diff", "LIST", "other.txt"},
        {"export", "--to", "nft", "LIST"},
    };
    for (const auto& command : commands) {
        std::vector<std::string> fromFile = command, fromPipe = command;
        std::replace(fromFile.begin(), fromFile.end(), std::string("LIST"),
                     std::string("list.txt"));
        std::replace(fromPipe.begin(), fromPipe.end(), std::string("LIST"), std::string("-"));
        const Outcome file = RunCli(dir, fromFile);
        const Outcome pipe = RunCli(dir, fromPipe, list);
        EXPECT_EQ(file.status, pipe.status) << command[0] << " " << command[1];
        EXPECT_EQ(file.err, pipe.err) << command[0] << " " << command[1];
        EXPECT_GT(file.out.size(), 1000u) << command[0] << " " << command[1];
        EXPECT_TRUE(file.out == pipe.out) << command[0] << " " << command[1];
    }
}

TEST(CliImportTest, BuildTakesWhatImportPrints) {
    TempDir dir;
    const std::string list = "# from elsewhere\n"
                             "192.168.0.0/16\n"
                             "Lab:10.0.0.1 - 10.0.0.9\n"
                             "0.0.0.0\n"
                             "255.255.255.255/32\n"
                             "10.0.0.10\n";
    for (const char* option : {"--", "--merge"}) {
        const Outcome imported = RunCli(dir, {"import", option}, list);
        ASSERT_EQ(imported.status, 0) << imported.err;
        const Outcome built = RunCli(dir, {"build"}, imported.out);
        ASSERT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(RunCli(dir, {"dump"}).out, imported.out) << option;
    }
}

TEST(CliImportTest, HelpListsIt) {
    TempDir dir;
    const Outcome run = RunCli(dir, {"--help"});
    for (const char* text :
         {"--merge", "--common", "--cidr", "--count", "--except LIST", "--file FILE",
          "--addresses FILE", "--found",
          "examples:\n  vantrel-cli import --merge -o iprange.ipr iprange.ipr new.txt.gz\n"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// Names that say nothing true about the content: only the bytes count.
TEST(CliImportTest, RecognisesEveryInputByItsContent) {
    TempDir dir;
    WriteBytes(dir / "a.p2b", ToBytes("9.0.0.0/8\n"
                                      "001.009.106.186 - 001.009.106.190 , 000 , Some Net\n"
                                      "5.0.0.0 - 5.0.0.255 , 200 , our office\n"
                                      "10.1.2.3/255.255.255.0\n"));
    WriteBytes(dir / "b.txt", P2bImage(1, {{"Caf\xE9", 0x01020304, 0x01020305}}));
    WriteBytes(dir / "c.txt", P2bImage(2, {{"Café", 0x02000000, 0x02000001}}));
    WriteBytes(dir / "d.gz",
               P2bImage(3, {{"x", 3, 4}, {"y", 5, 6}, {"x", 0xFFFFFFFF, 0xFFFFFFFF}}));
    WriteBytes(dir / "e", Gzip(ToBytes("7.7.7.7\n7.7.7.0 - 7.7.7.9 , 255 , allowed\n")));
    WriteBytes(dir / "f.txt", Gzip(P2bImage(3, {{"z", 0x08080808, 0x08080808}})));
    const Outcome run =
        RunCli(dir, {"import", "a.p2b", "b.txt", "c.txt", "d.gz", "-", "e", "f.txt"},
               "Stdin Net:6.6.6.0-6.6.6.255\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "vantrel-cli: a.p2b: 1 allow entry (DAT level above 127) skipped\n"
                       "vantrel-cli: e: 1 allow entry (DAT level above 127) skipped\n" +
                           OwnNetworkWarning(256));
    EXPECT_EQ(run.out, "9.0.0.0-9.255.255.255\n"
                       "1.9.106.186-1.9.106.190\n"
                       "10.1.2.0-10.1.2.255\n"
                       "1.2.3.4-1.2.3.5\n"
                       "2.0.0.0-2.0.0.1\n"
                       "0.0.0.3-0.0.0.4\n"
                       "0.0.0.5-0.0.0.6\n"
                       "255.255.255.255-255.255.255.255\n"
                       "6.6.6.0-6.6.6.255\n"
                       "7.7.7.7-7.7.7.7\n"
                       "8.8.8.8-8.8.8.8\n");
}

struct DamageCase {
    const char* name;
    Bytes content;
    std::string ranges; // printed from the damaged input, before the good one's
    std::string err;

    friend void PrintTo(const DamageCase& row, std::ostream* os) { *os << row.name; }
};

class CliImportDamageTest : public testing::TestWithParam<DamageCase> {};

// The damaged input is named with the place of the damage, what it held before that still
// counts, and so does the next input.
TEST_P(CliImportDamageTest, IsReportedWithItsPlaceAndTheRestCounts) {
    TempDir dir;
    WriteBytes(dir / "bad", GetParam().content);
    WriteBytes(dir / "good", ToBytes("4.4.4.4\n"));
    const Outcome run = RunCli(dir, {"import", "bad", "good"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_EQ(run.out, GetParam().ranges + "4.4.4.4-4.4.4.4\n");
}

const Bytes TwoRecords = P2bImage(2, {{"a", 1, 2}, {"b", 3, 4}});

// Two records, 0.0.0.1-0.0.0.2 and 0.0.0.3-0.0.0.4, as build writes them.
const Bytes TwoRangeRecords = HexBytes("11 03 02 00 00 00"
                                       " 00 00 00 00 01 00 00 00 02 00 00 00 0D 0A"
                                       " 00 00 00 00 03 00 00 00 04 00 00 00 0D 0A");

Bytes WithByte(Bytes bytes, std::size_t offset, std::uint8_t value) {
    bytes[offset] = value;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliImportDamageTest,
    testing::Values(
        DamageCase{"BadLine", ToBytes("1.1.1.1\nnope\n"), "1.1.1.1-1.1.1.1\n",
                   "vantrel-cli: bad:2: not an IPv4 address, range or CIDR block: 'nope'\n"},
        DamageCase{"P2bCutShort", CutTo(TwoRecords, TwoRecords.size() - 1), "0.0.0.1-0.0.0.2\n",
                   "vantrel-cli: bad: offset 18: input ends inside a record\n"},
        DamageCase{"P2bUnknownVersion", P2bImage(4, {}), "",
                   "vantrel-cli: bad: offset 7: P2B version 4, expected 1, 2 or 3\n"},
        DamageCase{"P2bStartAboveEnd", P2bImage(1, {{"a", 2, 1}, {"b", 3, 4}}), "0.0.0.3-0.0.0.4\n",
                   "vantrel-cli: bad: offset 8: start above end\n"},
        DamageCase{"GzipCutShort", CutTo(Gzip(ToBytes("1.1.1.1\n")), 12), "",
                   "vantrel-cli: bad: offset 12: gzip data cut short\n"},
        DamageCase{"GzipOfCutP2b", Gzip(CutTo(TwoRecords, TwoRecords.size() - 1)),
                   "0.0.0.1-0.0.0.2\n",
                   "vantrel-cli: bad: decompressed: offset 18: input ends inside a record\n"},
        DamageCase{"GzipOfBadLine", Gzip(ToBytes("x\n1.1.1.1\n")), "1.1.1.1-1.1.1.1\n",
                   "vantrel-cli: bad:1: not an IPv4 address, range or CIDR block: 'x'\n"},
        DamageCase{"BinaryButNoP2b", ToBytes(std::string("1.1.1.1\n\0\x01", 10)),
                   "1.1.1.1-1.1.1.1\n", "vantrel-cli: bad:2: binary input: NUL byte at offset 8\n"},
        DamageCase{"GzipOfBinary", Gzip(ToBytes(std::string("1.1.1.1\n\0\x01", 10))),
                   "1.1.1.1-1.1.1.1\n",
                   "vantrel-cli: bad:2: decompressed: binary input: NUL byte at offset 8\n"},
        // Only an offset is told apart as one of the decompressed bytes.
        DamageCase{"GzipOfLongLine",
                   Gzip(ToBytes("1.1.1.1\n" + std::string(rangefile::MaxLineLength + 1, ' '))),
                   "1.1.1.1-1.1.1.1\n", "vantrel-cli: bad:2: line longer than 1048576 bytes\n"},
        // Nothing at all recognised is never taken for an empty list.
        DamageCase{"Empty", {}, "", "vantrel-cli: bad: no IPv4 ranges recognised\n"},
        DamageCase{"OnlyComments", ToBytes("# nothing yet\n\n"), "",
                   "vantrel-cli: bad: no IPv4 ranges recognised\n"},
        DamageCase{"EmptyGzip", Gzip({}), "", "vantrel-cli: bad: no IPv4 ranges recognised\n"},
        DamageCase{"EmptyP2b", P2bImage(3, {}), "",
                   "vantrel-cli: bad: no IPv4 ranges recognised\n"},
        // A range file is read as dump reads it, what stands before the damage still counting.
        DamageCase{"RangeFileCutShort", CutTo(TwoRangeRecords, TwoRangeRecords.size() - 1),
                   "0.0.0.1-0.0.0.2\n",
                   "vantrel-cli: bad: offset 20: file ends inside record 2 (13 of 14 bytes)\n"},
        DamageCase{"RangeFileCountByte", WithByte(TwoRangeRecords, 2, 3),
                   "0.0.0.1-0.0.0.2\n0.0.0.3-0.0.0.4\n",
                   "vantrel-cli: bad: offset 2: count byte is 0x03, expected 0x02\n"},
        DamageCase{"RangeFileBytesAfterTheLast",
                   [] {
                       Bytes bytes = TwoRangeRecords;
                       bytes.push_back(0);
                       return bytes;
                   }(),
                   "0.0.0.1-0.0.0.2\n0.0.0.3-0.0.0.4\n",
                   "vantrel-cli: bad: offset 34: 1 byte after the last record\n"},
        DamageCase{"RangeFileFixedByte", WithByte(TwoRangeRecords, 33, 0x0D), "0.0.0.1-0.0.0.2\n",
                   "vantrel-cli: bad: offset 33: record byte is 0x0D, expected 0x0A\n"},
        DamageCase{"RangeFileStartAboveEnd", WithByte(TwoRangeRecords, 10, 9), "0.0.0.3-0.0.0.4\n",
                   "vantrel-cli: bad: offset 6: start above end\n"},
        DamageCase{"GzipOfCutRangeFile", Gzip(CutTo(TwoRangeRecords, 25)), "0.0.0.1-0.0.0.2\n",
                   "vantrel-cli: bad: decompressed: offset 20: file ends inside record 2 (5 of 14 "
                   "bytes)\n"}),
    testsupport::RowName{});

// A range file counts as the list it holds, from a file, a pipe or gzip: a new list merges into
// the one in use without a dump first. One without records is an empty list, said so.
TEST(CliImportTest, ReadsRangeFilesAsLists) {
    TempDir dir;
    WriteBytes(dir / "a.ipr", TwoRangeRecords);
    WriteBytes(dir / "b.gz", Gzip(TwoRangeRecords));
    WriteBytes(dir / "empty.ipr", HexBytes("11 03 00 00 00 00"));
    WriteBytes(dir / "new.txt", ToBytes("0.0.0.5\n"));
    Outcome run = RunCli(dir, {"import", "--merge", "a.ipr", "b.gz", "-", "new.txt"},
                         std::string(TwoRangeRecords.begin(), TwoRangeRecords.end()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "0.0.0.1-0.0.0.5\n");
    run = RunCli(dir, {"import", "empty.ipr"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vantrel-cli: empty.ipr: empty range file: an empty list\n");
    run = RunCli(dir, {"import", "empty.ipr", "new.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0.0.0.5-0.0.0.5\n");
}

// Two lists, a and b.gz, that share 1.0.0.5-1.0.0.10, 2.0.0.128/25 and 255.255.255.255.
void WriteSharingLists(const TempDir& dir) {
    WriteBytes(dir / "a", ToBytes("1.0.0.0-1.0.0.10\n2.0.0.0/24\n255.255.255.255\n"));
    WriteBytes(dir / "b.gz", Gzip(ToBytes("1.0.0.5-1.0.0.20\n2.0.0.128/25\n255.255.255.255\n")));
}

// The set operations at work: what lists share, how much they hold, in the blocks firewalls take.
TEST(CliImportTest, CommonCountAndCidr) {
    TempDir dir;
    WriteSharingLists(dir);
    WriteBytes(dir / "c", ToBytes("0.0.0.0/0\n"));
    Outcome run = RunCli(dir, {"import", "--common", "a", "b.gz", "c"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1.0.0.5-1.0.0.10\n2.0.0.128-2.0.0.255\n255.255.255.255-255.255.255.255\n");
    run = RunCli(dir, {"import", "--common", "--merge", "--cidr", "a", "b.gz"});
    EXPECT_EQ(run.out, "1.0.0.5\n1.0.0.6/31\n1.0.0.8/31\n1.0.0.10\n2.0.0.128/25\n"
                       "255.255.255.255\n");
    run = RunCli(dir, {"import", "--common", "--count", "a", "b.gz"});
    EXPECT_EQ(run.out, "3 135\n");
    run = RunCli(dir, {"import", "--common", "--cidr", "--count", "a", "b.gz"});
    EXPECT_EQ(run.out, "6 135\n");
    // Without a merge the lines are counted as printed, the addresses once each.
    run = RunCli(dir, {"import", "--count", "a", "b.gz", "c"});
    EXPECT_EQ(run.out, "7 4294967296\n");
    run = RunCli(dir, {"import", "--common", "--except", "c", "a", "b.gz"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vantrel-cli: no ranges left after the allow-lists\n");
    WriteBytes(dir / "d", ToBytes("3.0.0.0/8\n"));
    run = RunCli(dir, {"import", "--common", "a", "d"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vantrel-cli: no address is in every input\n");
    run = RunCli(dir, {"import", "--common", "a", "missing"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: missing: No such file or directory\n" + NothingPrinted);
    EXPECT_EQ(run.out, "");
}

// --except applies to what every input holds: what is left of it, or nothing, which is said.
TEST(CliImportTest, CommonLeavesOutTheAllowLists) {
    TempDir dir;
    WriteSharingLists(dir);
    WriteBytes(dir / "some", ToBytes("1.0.0.7-1.0.0.8\n2.0.0.0/25\n2.0.0.200\n3.0.0.0/8\n"));
    WriteBytes(dir / "shared.gz",
               Gzip(ToBytes("1.0.0.5-1.0.0.10\n2.0.0.128/25\n255.255.255.255\n")));
    Outcome run = RunCli(dir, {"import", "--common", "--except", "some", "a", "b.gz"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "1.0.0.5-1.0.0.6\n1.0.0.9-1.0.0.10\n2.0.0.128-2.0.0.199\n"
                       "2.0.0.201-2.0.0.255\n255.255.255.255-255.255.255.255\n");
    run = RunCli(dir, {"import", "--common", "--cidr", "--except=some", "a", "b.gz"});
    EXPECT_EQ(run.out, "1.0.0.5\n1.0.0.6\n1.0.0.9\n1.0.0.10\n2.0.0.128/26\n2.0.0.192/29\n"
                       "2.0.0.201\n2.0.0.202/31\n2.0.0.204/30\n2.0.0.208/28\n2.0.0.224/27\n"
                       "255.255.255.255\n");
    run = RunCli(dir, {"import", "--common", "--count", "--except", "some", "a", "b.gz"});
    EXPECT_EQ(run.out, "5 132\n");
    run = RunCli(dir, {"import", "--common", "--except", "shared.gz", "a", "b.gz"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vantrel-cli: no ranges left after the allow-lists\n");
    run = RunCli(dir, {"import", "--common", "--count", "--except", "shared.gz", "a", "b.gz"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0 0\n");
    EXPECT_EQ(run.err, "vantrel-cli: no ranges left after the allow-lists\n");
}

struct OwnNetworkCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;

    friend void PrintTo(const OwnNetworkCase& row, std::ostream* os) { *os << row.name; }
};

class CliOwnNetworkTest : public testing::TestWithParam<OwnNetworkCase> {};

// A list that blocks loopback, private or link-local addresses cuts its users off their own
// network: import says so once, last, with how many distinct addresses, in whatever form the
// result was printed, and --except with those blocks is the way out. The status stays.
TEST_P(CliOwnNetworkTest, IsWarnedAboutOnce) {
    TempDir dir;
    WriteBytes(dir / "own.txt", ToBytes("10.0.0.0/8\n127.0.0.0/8\n169.254.0.0/16\n"
                                        "172.16.0.0/12\n192.168.0.0/16\n"));
    const Outcome run = RunCli(dir, GetParam().args, GetParam().input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, GetParam().err);
}

const std::string OneOwnAddress =
    "vantrel-cli: warning: the result holds 1 loopback, private or link-local address (10.0.0.0/8, "
    "127.0.0.0/8, 169.254.0.0/16, 172.16.0.0/12, 192.168.0.0/16); to keep them out, add --except "
    "with those blocks\n";

// Ranges that overlap where they are printed unmerged: 257 distinct addresses in 4 lines.
const std::string Overlapping =
    "10.0.0.0-10.0.0.255\n10.0.0.128-10.0.0.255\n10.0.0.0-10.0.0.255\n10.0.0.255-10.0.1.0\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CliOwnNetworkTest,
    testing::Values(
        OwnNetworkCase{"JustOutside",
                       {"import", "--merge"},
                       "9.255.255.255\n11.0.0.0\n126.255.255.255\n128.0.0.0\n169.253.255.255\n"
                       "169.255.0.0\n172.15.255.255\n172.32.0.0\n192.167.255.255\n192.169.0.0\n",
                       "9.255.255.255-9.255.255.255\n11.0.0.0-11.0.0.0\n"
                       "126.255.255.255-126.255.255.255\n128.0.0.0-128.0.0.0\n"
                       "169.253.255.255-169.253.255.255\n169.255.0.0-169.255.0.0\n"
                       "172.15.255.255-172.15.255.255\n172.32.0.0-172.32.0.0\n"
                       "192.167.255.255-192.167.255.255\n192.169.0.0-192.169.0.0\n",
                       ""},
        OwnNetworkCase{"TenFirst",
                       {"import"},
                       "9.255.255.255-10.0.0.0\n",
                       "9.255.255.255-10.0.0.0\n",
                       OneOwnAddress},
        OwnNetworkCase{"TenLast",
                       {"import"},
                       "10.255.255.255-11.0.0.0\n",
                       "10.255.255.255-11.0.0.0\n",
                       OneOwnAddress},
        OwnNetworkCase{"LoopbackFirst",
                       {"import"},
                       "126.255.255.255-127.0.0.0\n",
                       "126.255.255.255-127.0.0.0\n",
                       OneOwnAddress},
        OwnNetworkCase{"LoopbackLast",
                       {"import"},
                       "127.255.255.255-128.0.0.0\n",
                       "127.255.255.255-128.0.0.0\n",
                       OneOwnAddress},
        OwnNetworkCase{"LinkLocalFirst",
                       {"import"},
                       "169.253.255.255-169.254.0.0\n",
                       "169.253.255.255-169.254.0.0\n",
                       OneOwnAddress},
        OwnNetworkCase{"LinkLocalLast",
                       {"import"},
                       "169.254.255.255-169.255.0.0\n",
                       "169.254.255.255-169.255.0.0\n",
                       OneOwnAddress},
        OwnNetworkCase{"Private172First",
                       {"import"},
                       "172.15.255.255-172.16.0.0\n",
                       "172.15.255.255-172.16.0.0\n",
                       OneOwnAddress},
        OwnNetworkCase{"Private172Last",
                       {"import"},
                       "172.31.255.255-172.32.0.0\n",
                       "172.31.255.255-172.32.0.0\n",
                       OneOwnAddress},
        OwnNetworkCase{"Private192First",
                       {"import"},
                       "192.167.255.255-192.168.0.0\n",
                       "192.167.255.255-192.168.0.0\n",
                       OneOwnAddress},
        OwnNetworkCase{"Private192Last",
                       {"import"},
                       "192.168.255.255-192.169.0.0\n",
                       "192.168.255.255-192.169.0.0\n",
                       OneOwnAddress},
        OwnNetworkCase{"Loopback",
                       {"import"},
                       "127.0.0.1/8\n",
                       "127.0.0.0-127.255.255.255\n",
                       OwnNetworkWarning(16777216)},
        // The five blocks whole: 2 * 16,777,216 + 1,048,576 + 2 * 65,536.
        OwnNetworkCase{"Everything",
                       {"import", "--count"},
                       "0.0.0.0/0\n",
                       "1 4294967296\n",
                       OwnNetworkWarning(34734080)},
        OwnNetworkCase{"EverythingExceptThem",
                       {"import", "--except", "own.txt"},
                       "0.0.0.0/0\n",
                       "0.0.0.0-9.255.255.255\n11.0.0.0-126.255.255.255\n"
                       "128.0.0.0-169.253.255.255\n169.255.0.0-172.15.255.255\n"
                       "172.32.0.0-192.167.255.255\n192.169.0.0-255.255.255.255\n",
                       ""},
        OwnNetworkCase{"CountedExceptThem",
                       {"import", "--count", "--except", "own.txt"},
                       "0.0.0.0/0\n",
                       "6 4260233216\n",
                       ""},
        OwnNetworkCase{
            "OverlappingPrinted", {"import"}, Overlapping, Overlapping, OwnNetworkWarning(257)},
        OwnNetworkCase{"OverlappingCounted",
                       {"import", "--count"},
                       Overlapping,
                       "4 257\n",
                       OwnNetworkWarning(257)},
        OwnNetworkCase{"OverlappingMerged",
                       {"import", "--merge"},
                       Overlapping,
                       "10.0.0.0-10.0.1.0\n",
                       OwnNetworkWarning(257)},
        OwnNetworkCase{"Cidr",
                       {"import", "--cidr"},
                       "10.0.0.255-10.0.1.0\n",
                       "10.0.0.255\n10.0.1.0\n",
                       OwnNetworkWarning(2)},
        OwnNetworkCase{"CidrCounted",
                       {"import", "--merge", "--cidr", "--count"},
                       Overlapping,
                       "2 257\n",
                       OwnNetworkWarning(257)},
        OwnNetworkCase{"Common",
                       {"import", "--common", "-", "own.txt"},
                       "10.0.0.0/7\n192.168.1.0-192.169.0.0\n",
                       "10.0.0.0-10.255.255.255\n192.168.1.0-192.168.255.255\n",
                       OwnNetworkWarning(16842496)},
        OwnNetworkCase{"PartlyExcepted",
                       {"import", "--except", "-", "own.txt"},
                       "10.0.0.0/9\n127.0.0.0/8\n169.254.0.0/16\n172.16.0.0/12\n192.168.0.0/17\n",
                       "10.128.0.0-10.255.255.255\n192.168.128.0-192.168.255.255\n",
                       OwnNetworkWarning(8421376)}),
    testsupport::RowName{});

// Decompressed text is read as any text is: here UTF-16 with its byte order mark and CR LF.
TEST(CliImportTest, GzipCarriesTextInAnyEncoding) {
    TempDir dir;
    Bytes utf16 = {0xFF, 0xFE};
    for (const char c : std::string("1.2.3.4\r\n5.6.7.0/24\r\n")) {
        utf16.push_back(static_cast<std::uint8_t>(c));
        utf16.push_back(0);
    }
    WriteBytes(dir / "list", Gzip(utf16));
    const Outcome run = RunCli(dir, {"import", "list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1.2.3.4-1.2.3.4\n5.6.7.0-5.6.7.255\n");
}

// Printed as they are read, the other inputs' ranges go out; merged or counted, nothing does.
TEST(CliImportTest, MissingInputIsNamedAndTheOthersArePrintedUnmerged) {
    TempDir dir;
    Outcome run = RunCli(dir, {"import", "missing.txt", "-"}, "1.2.3.4\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: missing.txt: No such file or directory\n");
    EXPECT_EQ(run.out, "1.2.3.4-1.2.3.4\n");
    for (const char* whole : {"--merge", "--count"}) {
        run = RunCli(dir, {"import", whole, "missing.txt", "-"}, "1.2.3.4\n");
        EXPECT_EQ(run.status, 1) << whole;
        EXPECT_EQ(run.err, "vantrel-cli: missing.txt: No such file or directory\n" + NothingPrinted)
            << whole;
        EXPECT_EQ(run.out, "") << whole;
    }
}

// Whatever stops a long list, what came before it is printed without a merge: every range, and
// every bad line reported before the damage. The merge reports the same and prints nothing.
TEST(CliImportTest, DamageLateInALongListKeepsEverythingBeforeWhenPrinted) {
    TempDir dir;
    std::string list;
    for (int i = 0; i < 100000; ++i)
        list += "10." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ".0/31\n";
    list += "bad line\n";
    const Bytes whole = Gzip(ToBytes(list));
    const Bytes cut = CutTo(whole, whole.size() - 4);
    WriteBytes(dir / "cut.gz", cut);
    WriteText(dir / "list.txt", list);
    const Outcome printed = RunCli(dir, {"import", "cut.gz"});
    const Outcome merged = RunCli(dir, {"import", "--merge", "cut.gz"});
    const std::string damage =
        "vantrel-cli: cut.gz:100001: not an IPv4 address, range or CIDR block: 'bad line'\n"
        "vantrel-cli: cut.gz: offset " +
        std::to_string(cut.size()) + ": gzip data cut short\n";
    // The blocks repeat after 65,536 lines: printed twice, their addresses are warned about once.
    EXPECT_EQ(printed.status, 1);
    EXPECT_EQ(printed.err, damage + OwnNetworkWarning(131072));
    EXPECT_TRUE(SameText(printed.out, RunCli(dir, {"import", "list.txt"}).out));
    EXPECT_EQ(merged.status, 1);
    EXPECT_EQ(merged.err, damage + NothingPrinted);
    EXPECT_EQ(merged.out, "");
}

TEST(CliImportTest, ExceptRemovesTheAllowListsAndMerges) {
    TempDir dir;
    WriteBytes(dir / "block.txt", ToBytes("10.0.0.0/8\n192.168.0.0-192.168.0.9\n"));
    WriteBytes(dir / "more.p2b", P2bImage(3, {{"x", 0xC0A8000A, 0xC0A800FF}}));
    // Every address an allow-list names is left out: its DAT allow entries too.
    WriteBytes(dir / "allow1.gz", Gzip(ToBytes("10.0.0.0/9\n"
                                               "10.200.0.0 - 10.200.0.255 , 000 , x\n"
                                               "10.201.0.0 - 10.201.0.255 , 200 , office\n")));
    WriteBytes(dir / "allow2",
               P2bImage(1, {{"", 0xC0A80005, 0xC0A80005}, {"", 0x0AFFFFFF, 0x0AFFFFFF}}));
    // Printed merged with or without --merge.
    for (const bool merge : {false, true}) {
        std::vector<std::string> args = {"import",    "--except", "allow1.gz",
                                         "block.txt", "more.p2b", "--except=allow2"};
        if (merge)
            args.insert(args.begin() + 3, "--merge");
        const Outcome run = RunCli(dir, args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, OwnNetworkWarning(8388350));
        EXPECT_EQ(run.out, "10.128.0.0-10.199.255.255\n"
                           "10.200.1.0-10.200.255.255\n"
                           "10.201.1.0-10.255.255.254\n"
                           "192.168.0.0-192.168.0.4\n"
                           "192.168.0.6-192.168.0.255\n")
            << merge;
    }
    const Outcome fromStdin = RunCli(dir, {"import", "--except", "-", "block.txt"}, "0.0.0.0/1\n");
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, "192.168.0.0-192.168.0.9\n");
    EXPECT_EQ(fromStdin.err, OwnNetworkWarning(10));
}

// Printing the ranges without an allow-list would block the addresses it was meant to leave out,
// also through `import | build`, where the status is lost: nothing is printed.
TEST(CliImportTest, AllowListThatCannotBeAppliedStopsTheImport) {
    TempDir dir;
    WriteBytes(dir / "block.txt", ToBytes("10.0.0.0/8\n"));
    WriteBytes(dir / "cut.p2b", CutTo(P2bImage(2, {{"x", 1, 2}}), 14));
    WriteBytes(dir / "words.txt", ToBytes("nothing here\n"));
    for (const char* list : {"missing.txt", "cut.p2b", "words.txt"}) {
        const Outcome run = RunCli(dir, {"import", "--except", list, "block.txt"});
        EXPECT_EQ(run.status, 1) << list;
        EXPECT_EQ(run.out, "") << list;
        EXPECT_TRUE(run.err.ends_with("vantrel-cli: allow-list not applied: no ranges printed\n"))
            << run.err;
    }
}

// Zero ranges out is said; an input of allow entries alone blocks nothing, and fails.
TEST(CliImportTest, NoRangesLeftIsSaid) {
    TempDir dir;
    WriteBytes(dir / "block.txt", ToBytes("10.0.0.0/8\n"));
    Outcome run = RunCli(dir, {"import", "--except", "block.txt", "block.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vantrel-cli: no ranges left after the allow-lists\n");
    for (const char* merge : {"--merge", "-"}) {
        run = RunCli(dir, {"import", merge}, "1.0.0.0 - 1.0.0.9 , 200 , office\n");
        EXPECT_EQ(run.status, 1) << merge;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vantrel-cli: <stdin>: 1 allow entry (DAT level above 127) skipped\n"
                           "vantrel-cli: no ranges: the inputs hold only allow entries\n");
    }
}

// IPv6 entries of a mixed list are skipped and counted, no error; a list of IPv6 entries alone
// gives no range, which is said.
TEST(CliImportTest, IPv6EntriesAreSkippedAndCounted) {
    TempDir dir;
    const std::string mixed = "2001:db8::/32\n1.2.3.4\nfe80::5%eth0 - fe80::9%eth0\n"
                              "Office:1.2.3.5-1.2.3.6\nfe80::1 # router\n";
    WriteBytes(dir / "mixed.gz", Gzip(ToBytes(mixed)));
    for (const char* merge : {"--merge", "-"}) {
        const Outcome run = RunCli(dir, {"import", merge}, mixed);
        EXPECT_EQ(run.status, 0) << merge;
        EXPECT_EQ(run.out, merge == std::string("-") ? "1.2.3.4-1.2.3.4\n1.2.3.5-1.2.3.6\n"
                                                     : "1.2.3.4-1.2.3.6\n");
        EXPECT_EQ(
            run.err,
            "vantrel-cli: <stdin>: 3 IPv6 entries skipped (the range file holds IPv4 only)\n");
    }
    Outcome run = RunCli(dir, {"import", "mixed.gz"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "vantrel-cli: mixed.gz: 3 IPv6 entries skipped (the range file holds IPv4 only)\n");
    run = RunCli(dir, {"import"}, "::1\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vantrel-cli: <stdin>: 1 IPv6 entry skipped (the range file holds IPv4 only)\n"
              "vantrel-cli: <stdin>: no IPv4 ranges recognised\n");
}

// import | build | find: every address of every form is found in the file build wrote, in the
// record of the merged range that holds it.
TEST(CliImportTest, RoundTripThroughBuildAndFind) {
    TempDir dir;
    WriteBytes(dir / "list.gz", Gzip(ToBytes("1.2.3.0/255.255.255.0\n1.2.4.0/24\n"
                                             "9.9.9.9 - 9.9.9.20 , 000 , x\n")));
    WriteBytes(dir / "list.p2b", P2bImage(3, {{"a", 0x0A000000, 0x0A0000FF}}));
    const Outcome imported = RunCli(dir, {"import", "--merge", "list.gz", "list.p2b"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    ASSERT_EQ(RunCli(dir, {"build"}, imported.out).status, 0);
    const Outcome found =
        RunCli(dir, {"find", "1.2.3.0", "1.2.4.255", "9.9.9.20", "10.0.0.128", "9.9.9.21"});
    EXPECT_EQ(found.status, 1) << found.err;
    EXPECT_EQ(found.out, "1.2.3.0: record 1: 1.2.3.0-1.2.4.255\n"
                         "1.2.4.255: record 1: 1.2.3.0-1.2.4.255\n"
                         "9.9.9.20: record 2: 9.9.9.9-9.9.9.20\n"
                         "10.0.0.128: record 3: 10.0.0.0-10.0.0.255\n"
                         "9.9.9.21: not found\n");
}

// Each range is printed once its line has arrived, while the input is still open.
TEST(CliImportTest, PrintsEachLineAsItArrives) {
    TempDir dir;
    CliProcess process(dir, {"import"});
    process.Write("1.2.3.4\nbad\n");
    EXPECT_EQ(process.ReadUntil("\n"), "1.2.3.4-1.2.3.4\n");
    process.Write("5.6.7.8\n");
    EXPECT_EQ(process.ReadUntil("\n"), "5.6.7.8-5.6.7.8\n");
    process.CloseInput();
    EXPECT_EQ(process.ReadUntil("\n"), "");
    EXPECT_EQ(process.Wait(), 1);
    EXPECT_EQ(process.Errors(),
              "vantrel-cli: <stdin>:2: not an IPv4 address, range or CIDR block: 'bad'\n");
}

// A range file from a pipe is printed as its records arrive too, not a batch of records later.
TEST(CliImportTest, PrintsEachRecordOfARangeFileAsItArrives) {
    TempDir dir;
    CliProcess process(dir, {"import"});
    const auto record = [](const std::string& hex) {
        const Bytes bytes = HexBytes(hex);
        return std::string(bytes.begin(), bytes.end());
    };
    process.Write(record("11 03 02 00 00 00 00 00 00 00 04 03 02 01 04 03 02 01 0D 0A"));
    EXPECT_EQ(process.ReadUntil("\n"), "1.2.3.4-1.2.3.4\n");
    process.Write(record("00 00 00 00 08 07 06 05 08 07 06 05 0D 0A"));
    EXPECT_EQ(process.ReadUntil("\n"), "5.6.7.8-5.6.7.8\n");
    process.CloseInput();
    EXPECT_EQ(process.ReadUntil("\n"), "");
    EXPECT_EQ(process.Wait(), 0);
    EXPECT_EQ(process.Errors(), "");
}

// As "2>&1": messages and results come in the order of their lines, even when the whole input
// is read at once.
TEST(CliImportTest, MergedStreamsKeepTheOrderOfTheLines) {
    TempDir dir;
    CliProcess process(dir, {"import"}, true);
    process.Write("1.2.3.4\nbad\n5.6.7.8\n");
    process.CloseInput();
    EXPECT_EQ(process.ReadUntil("5.6.7.8-5.6.7.8\n"),
              "1.2.3.4-1.2.3.4\n"
              "vantrel-cli: <stdin>:2: not an IPv4 address, range or CIDR block: 'bad'\n"
              "5.6.7.8-5.6.7.8\n");
    EXPECT_EQ(process.Wait(), 1);
}

} // namespace
} // namespace clitest
