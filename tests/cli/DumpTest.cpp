// dump: the ranges it prints from a range file, and the damage it tells first.
#include "CliRunner.h"

namespace clitest {
namespace {

TEST(CliDumpTest, PrintsWhatBuildWrote) {
    TempDir dir;
    const std::string list = "192.168.0.1-192.168.0.254\n256.1.2.3-0.0.0.0\n";
    ASSERT_EQ(RunCli(dir, {"build"}, list).status, 0);
    const Outcome run = RunCli(dir, {"dump"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "192.168.0.1-192.168.0.254\n0.1.2.3-0.0.0.0\n");
}

TEST(CliDumpTest, MalformedFileGivesTheOffset) {
    TempDir dir;
    WriteBytes(dir / "bad.ipr", HexBytes(Header1 + "00000000"));
    const Outcome run = RunCli(dir, {"dump", "bad.ipr"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vantrel-cli: bad.ipr: offset 6: file ends inside record 1 (4 of 14 bytes)\n");
}

// Files that tell their damage at once, whatever their size: sparse, so they cost no disk. Wine
// refuses to make a file larger than the disk's free space, sparse or not, so the Windows build
// uses a size that fits any test machine.
#ifdef _WIN32
constexpr std::uint64_t HugeSize = 1ull << 30;
#else
constexpr std::uint64_t HugeSize = 40ull << 30;
#endif
constexpr std::uint64_t HugeRecords = (HugeSize - 6) / 14;

// A header and HugeRecords whole records, then the rest of HugeSize.
std::string EndsInsideTheLastRecord() {
    return "offset " + std::to_string(6 + 14 * HugeRecords) + ": file ends inside record " +
           std::to_string(HugeRecords + 1) + " (" + std::to_string((HugeSize - 6) % 14) +
           " of 14 bytes)";
}

struct DamagedCase {
    const char* name;
    std::string header;
    std::uint64_t size;
    std::string message;

    friend void PrintTo(const DamagedCase& row, std::ostream* os) { *os << row.name; }
};

class CliDumpDamagedTest : public testing::TestWithParam<DamagedCase> {};

TEST_P(CliDumpDamagedTest, TellsTheDamageBeforePrintingAnything) {
    TempDir dir;
    WriteBytes(dir / "big.ipr", HexBytes(GetParam().header));
    fs::resize_file(dir / "big.ipr", GetParam().size);
    const Outcome run = RunCli(dir, {"dump", "big.ipr"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vantrel-cli: big.ipr: " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliDumpDamagedTest,
    testing::Values(
        DamagedCase{"ZerosOfAHugeFile", "", HugeSize,
                    "offset 0: header byte is 0x00, expected 0x11"},
        DamagedCase{"SizeOfNoWholeRecords", Header1, HugeSize, EndsInsideTheLastRecord()},
        // A multiple of 256 records, so that the count byte 00 fits.
        DamagedCase{"HeaderThenZeros", "11 03 00 00 00 00", 6 + 14 * (HugeRecords / 256 * 256),
                    "offset 18: record byte is 0x00, expected 0x0D"},
        DamagedCase{"BytesAfterTheLastRecord", Header1 + Record + "0D0A", 22,
                    "offset 20: 2 bytes after the last record"}),
    testsupport::RowName{});

#ifndef _WIN32
TEST(CliDumpTest, EndlessDevicesEndAtOnce) {
    TempDir dir;
    Outcome run = RunCli(dir, {"dump", "/dev/zero"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: /dev/zero: offset 0: header byte is 0x00, expected 0x11\n");
    run = RunCli(dir, {"check", "/dev/zero"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: /dev/zero:1: binary input: NUL byte at offset 0\n");
}
#endif

} // namespace
} // namespace clitest
