// build: the range file it writes from text, its messages and the status it ends with.
#include "CliRunner.h"

#include <iterator>

namespace clitest {
namespace {

TEST(CliBuildTest, ReadsStandardInputAndWritesTheDefaultFile) {
    TempDir dir;
    const Outcome run = RunCli(dir, {"build"}, "192.168.0.1-192.168.0.254\r\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), OneRecordFile);
}

TEST(CliBuildTest, ReadsANamedInputAndWritesTheChosenOutput) {
    TempDir dir;
    WriteText(dir / "list.txt", "192.168.0.1-192.168.0.254\n192.168.0.1-192.168.0.254");
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"build", "-o", "a.ipr", "list.txt"},
                                               {"build", "list.txt", "--output=a.ipr"},
                                               {"build", "-oa.ipr", "--", "list.txt"}}) {
        fs::remove(dir / "a.ipr");
        const Outcome run = RunCli(dir, args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadBytes(dir / "a.ipr"), HexBytes("11 03 02 00 00 00" + Record + Record));
    }
    EXPECT_FALSE(fs::exists(dir / "iprange.ipr"));
}

TEST(CliBuildTest, BadLineNamesInputAndLineAndKeepsTheOldFile) {
    TempDir dir;
    WriteText(dir / "iprange.ipr", "old");
    WriteText(dir / "list.txt", "1.2.3.4-5.6.7.8\n\n1.2.3.4-5.6.7.8\n");
    Outcome run = RunCli(dir, {"build", "list.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: list.txt:2: '' is not a valid integer value\n");
    run = RunCli(dir, {"build"}, "1.2.3.4-5.6.7.8\n1.2.3.4-5.6.7.x\n");
    EXPECT_EQ(run.err, "vantrel-cli: <stdin>:2: 'x' is not a valid integer value\n");
    EXPECT_EQ(ReadText(dir / "iprange.ipr"), "old");
}

TEST(CliBuildTest, FileErrorNamesTheOutput) {
    TempDir dir;
    fs::create_directory(dir / "iprange.ipr");
    Outcome run = RunCli(dir, {"build"}, "1.2.3.4-5.6.7.8\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: iprange.ipr: File access denied\n");
    run = RunCli(dir, {"build", "-o", "missing/a b.ipr"}, "1.2.3.4-5.6.7.8\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: missing/a b.ipr: Invalid filename\n");
}

TEST(CliBuildTest, UnreadableInputGivesTheSystemReason) {
    TempDir dir;
    const Outcome run = RunCli(dir, {"build", "missing.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: missing.txt: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir / "iprange.ipr"));
}

// Inputs whose lines meet the reader's 64 KiB chunks in awkward places. Every line is the sample
// range, so check counts them and build writes one sample record for each.
struct ChunkCase {
    const char* name;
    std::string input;
    std::size_t lines;

    friend void PrintTo(const ChunkCase& row, std::ostream* os) { *os << row.name; }
};

constexpr std::size_t ChunkSize = 1 << 16;

// The sample line after enough leading spaces (which conversion skips) that, when the line
// starts at `offset`, its CR falls on the last byte of the first chunk and its LF on the next.
std::string LineEndingAcrossChunks(std::size_t offset) {
    return std::string(ChunkSize - 1 - offset - SampleLine.size(), ' ') + SampleLine + "\r\n";
}

class CliChunkTest : public testing::TestWithParam<ChunkCase> {};

TEST_P(CliChunkTest, CheckCountsEveryLine) {
    TempDir dir;
    const Outcome run = RunCli(dir, {"check"}, GetParam().input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "<stdin>: " + std::to_string(GetParam().lines) +
                           " lines, 0 failed, 0 with warnings\n");
}

TEST_P(CliChunkTest, BuildWritesEveryLine) {
    TempDir dir;
    WriteText(dir / "list.txt", GetParam().input);
    if (GetParam().lines == 0) {
        const Outcome refused = RunCli(dir, {"build", "list.txt"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "vantrel-cli: list.txt: no lines; iprange.ipr is kept "
                               "(--allow-empty writes an empty list)\n");
        EXPECT_FALSE(fs::exists(dir / "iprange.ipr"));
    }
    const Outcome run = RunCli(dir, {"build", "--allow-empty", "list.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    Bytes expected = {0x11, 0x03, static_cast<std::uint8_t>(GetParam().lines % 256), 0, 0, 0};
    const Bytes record = HexBytes(Record);
    for (std::size_t i = 0; i < GetParam().lines; ++i)
        expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliChunkTest,
    testing::Values(
        ChunkCase{"Empty", "", 0}, ChunkCase{"NoFinalLineBreak", SampleLine + "\n" + SampleLine, 2},
        ChunkCase{"LineLongerThanAChunk", std::string(70000, ' ') + SampleLine + "\n", 1},
        ChunkCase{"CrLfAcrossChunksOnTheFirstLine", LineEndingAcrossChunks(0) + SampleLine, 2},
        ChunkCase{"CrLfAcrossChunksAfterOtherLines",
                  SampleLine + "\r\n" + LineEndingAcrossChunks(SampleLine.size() + 2), 2},
        ChunkCase{"ManyChunks", Repeat(SampleLine + "\n", 10000), 10000}),
    testsupport::RowName{});

// A file is converted in batches on worker threads while it is read: what build reports is still
// the first problem in the file, named by its line, and the old file stays.
struct LongBuildCase {
    const char* name;
    std::string input;
    std::string err;

    friend void PrintTo(const LongBuildCase& row, std::ostream* os) { *os << row.name; }
};

class CliLongBuildTest : public testing::TestWithParam<LongBuildCase> {};

TEST_P(CliLongBuildTest, NamesTheFirstProblemAndKeepsTheOldFile) {
    TempDir dir;
    WriteText(dir / "iprange.ipr", "old");
    WriteText(dir / "list.txt", GetParam().input);
    const Outcome run = RunCli(dir, {"build", "list.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: list.txt:" + GetParam().err + "\n");
    EXPECT_EQ(ReadText(dir / "iprange.ipr"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 2);
}

const std::string BadLine = "1.2.3.4-5.6.7.x\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CliLongBuildTest,
    testing::Values(
        LongBuildCase{"FirstLine", BadLine + ManyLines, "1: 'x' is not a valid integer value"},
        LongBuildCase{"PastTheFirstBatches", ManyLines + BadLine + ManyLines,
                      "10001: 'x' is not a valid integer value"},
        LongBuildCase{"LastLineWithoutBreak", ManyLines + ManyLines + "1.2.3.4-5.6.7.x",
                      "20001: 'x' is not a valid integer value"},
        LongBuildCase{"BeforeBinaryData", ManyLines + BadLine + ManyLines + std::string(9, '\0'),
                      "10001: 'x' is not a valid integer value"},
        LongBuildCase{"BinaryDataLate", ManyLines + std::string("1.2.3.4\0\n", 9),
                      "10001: binary input: NUL byte at offset 260007"}),
    testsupport::RowName{});

TEST(CliBuildTest, OutputOptionTakesTheNextArgumentWhateverItIs) {
    TempDir dir;
    WriteText(dir / "list.txt", SampleLine + "\n");
    for (const std::string name : {"-h", "--", "--version", "-"}) {
        const Outcome run = RunCli(dir, {"build", "-o", name, "list.txt"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadBytes(dir / name), OneRecordFile) << name;
    }
    // "-" names standard input for dump, and a file for -o.
    EXPECT_EQ(RunCli(dir, {"dump", "-"}, ReadText(dir / "-")).out, SampleLine + "\n");
}

// The name of the file that can't be written is shown escaped, as input names are.
TEST(CliBuildTest, OutputNameInAWriteErrorIsEscaped) {
    TempDir dir;
    const Outcome run = RunCli(dir, {"build", "-o", "nodir\x1B[31m/x\r.ipr"}, SampleLine + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("vantrel-cli: nodir\\x1B[31m/x\\r.ipr: ")) << run.err;
}

// From a script an empty input is more often a failed download than an empty list: the list in
// use stays unless an empty one is asked for.
TEST(CliBuildTest, EmptyInputKeepsTheListUnlessAnEmptyOneIsAsked) {
    TempDir dir;
    WriteBytes(dir / "iprange.ipr", OneRecordFile);
    Outcome run = RunCli(dir, {"build"}, "\xEF\xBB\xBF");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, EmptyInputRefusal);
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), OneRecordFile);
    run = RunCli(dir, {"build", "--allow-empty"}, "\xEF\xBB\xBF");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), HexBytes("11 03 00 00 00 00"));
}

} // namespace
} // namespace clitest
