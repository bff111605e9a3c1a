// dump: the ranges it prints from a range file, and the damage it tells first.
#include "CliRunner.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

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

// A range file of `records` ranges made here byte by byte, and the lines dump prints for them: a
// few megabytes, so that the output passes many of the blocks it is written in. With `damaged`,
// that record's first byte is not the 00 it must be.
struct LargeRangeFile {
    Bytes bytes;
    std::string text;

    explicit LargeRangeFile(std::uint32_t records, std::optional<std::uint32_t> damaged = {})
        : bytes(HexBytes("11 03 00 00 00 00")) {
        bytes[2] = static_cast<std::uint8_t>(records & 0xFF);
        for (std::uint32_t i = 0; i < records; ++i) {
            const std::uint32_t start = 0x0A000000u + i * 0x1234u, end = start + (i % 300);
            const std::uint8_t record[14] = {static_cast<std::uint8_t>(damaged == i ? 1 : 0),
                                             0,
                                             0,
                                             0,
                                             static_cast<std::uint8_t>(start),
                                             static_cast<std::uint8_t>(start >> 8),
                                             static_cast<std::uint8_t>(start >> 16),
                                             static_cast<std::uint8_t>(start >> 24),
                                             static_cast<std::uint8_t>(end),
                                             static_cast<std::uint8_t>(end >> 8),
                                             static_cast<std::uint8_t>(end >> 16),
                                             static_cast<std::uint8_t>(end >> 24),
                                             0x0D,
                                             0x0A};
            bytes.insert(bytes.end(), std::begin(record), std::end(record));
            if (!damaged || i < *damaged)
                text += Dotted(start) + "-" + Dotted(end) + "\n";
        }
    }

    static std::string Dotted(std::uint32_t address) {
        return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
               std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
    }
};

struct DamageCase {
    const char* name;
    std::uint32_t damaged;

    friend void PrintTo(const DamageCase& row, std::ostream* os) { *os << row.name; }
};

class CliDumpLateDamageTest : public testing::TestWithParam<DamageCase> {};

// The ranges before the damage are all printed, in order, then the message: through a file, and
// on Linux through a pipe that carries both streams, where the message must come after them.
TEST_P(CliDumpLateDamageTest, PrintsTheRangesBeforeItThenTells) {
    TempDir dir;
    const std::uint32_t damaged = GetParam().damaged;
    const LargeRangeFile file(damaged + 1000, damaged);
    WriteBytes(dir / "big.ipr", file.bytes);
    const std::string message = "vantrel-cli: big.ipr: offset " + std::to_string(6 + 14 * damaged) +
                                ": record byte is 0x01, expected 0x00\n";
    const Outcome run = RunCli(dir, {"dump", "big.ipr"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out == file.text) << run.out.size() << " bytes against " << file.text.size();
    EXPECT_EQ(run.err, message);
#ifndef _WIN32
    const Outcome piped = RunShell(dir, "\"$0\" dump big.ipr 2>&1 | cat; exit 0");
    EXPECT_TRUE(piped.out == file.text + message)
        << piped.out.size() << " bytes against " << file.text.size() + message.size();
#endif
}

INSTANTIATE_TEST_SUITE_P(Table, CliDumpLateDamageTest,
                         testing::Values(DamageCase{"InTheFirstBlock", 4000},
                                         DamageCase{"AfterManyBlocks", 150000}),
                         testsupport::RowName{});

// To a file, and on Linux to a pipe whose reader takes nothing for a while, so that the writes
// wait midway.
TEST(CliDumpTest, LargeFileIsPrintedWhole) {
    TempDir dir;
    const LargeRangeFile file(200000);
    WriteBytes(dir / "big.ipr", file.bytes);
    const Outcome run = RunCli(dir, {"dump", "big.ipr"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == file.text) << run.out.size() << " bytes against " << file.text.size();
#ifndef _WIN32
    const Outcome piped = RunShell(dir, "\"$0\" dump big.ipr | { sleep 0.3; cat; }");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == file.text)
        << piped.out.size() << " bytes against " << file.text.size();
#endif
}

#ifndef _WIN32
// A write refused midway (here past the file size limit, as on a disk that fills up) ends the dump
// with the reason: what was written before it is the start of the ranges' text, and nothing
// after it was written.
TEST(CliDumpTest, WriteRefusedMidwayIsTold) {
    TempDir dir, logs;
    const LargeRangeFile file(200000);
    WriteBytes(dir / "big.ipr", file.bytes);
    constexpr rlim_t limit = 1500000;
    const int status = WaitStatus(Start(dir.Path(), {VANTREL_CLI, "dump", "big.ipr"}, "/dev/null",
                                        logs / "out", logs / "err", -1, [] {
                                            const rlimit size{limit, limit};
                                            ::setrlimit(RLIMIT_FSIZE, &size);
                                        }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadText(logs / "err"), "vantrel-cli: <stdout>: File too large\n");
    EXPECT_TRUE(ReadText(logs / "out") == file.text.substr(0, limit));
}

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
