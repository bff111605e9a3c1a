// Memory limits set by the shell: running out is a message, and what each command holds in
// memory is what its ranges need.
#include "CliRunner.h"

namespace clitest {
namespace {

// Memory limits are set by the shell. Not in the sanitizer build: AddressSanitizer reserves
// terabytes of address space, so no limit can be set there; the release build runs these.

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Addresses that no merge joins, one a line: every other address from 10.0.0.0 on.
std::string SpacedAddresses(int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
        list += "10." + std::to_string(i >> 15 & 255) + "." + std::to_string(i >> 7 & 255) + "." +
                std::to_string((i & 127) * 2) + "\n";
    return list;
}

// The merge keeps every distinct range until the end, 8 bytes each: 3,000,000 of them alone need
// all of a 24 MiB address space (repeated ones would not), so it runs out of memory, which must
// end in a message and status 1, never an abort.
TEST(CliMemoryTest, RunningOutOfMemoryIsAMessage) {
    TempDir dir;
    WriteText(dir / "list.txt", SpacedAddresses(3000000));
    const Outcome run = RunShell(dir, "ulimit -v 24576 && exec \"$0\" import --merge list.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: out of memory\n");
}

// Under a limit on its memory, of address space or of data, the merge takes no more of it than
// its ranges need: no thread's reservations crowd them out.
TEST(CliMemoryTest, LimitThatHoldsTheRangesIsEnough) {
    TempDir dir;
    const std::string list = SpacedAddresses(2000000);
    WriteText(dir / "list.txt", list);
    WriteBytes(dir / "list.gz", Gzip(ToBytes(list)));
    // Each limit where threads made the import run out of memory.
    for (const std::string limited : {"ulimit -v 60000 && exec \"$0\" import --merge list.txt",
                                      "ulimit -d 50000 && exec \"$0\" import --merge list.gz"}) {
        const Outcome run = RunShell(dir, limited + " | wc -l");
        EXPECT_EQ(run.status, 0) << limited;
        EXPECT_EQ(run.err, OwnNetworkWarning(2000000)) << limited;
        EXPECT_EQ(run.out, "2000000\n") << limited;
    }
}

// A merge holds in memory what its distinct ranges need, not what its lines repeat: 100 MB of two
// alternating addresses, 12,500,000 ranges read (100 MB of them kept until the end, once), fit in
// 60 MB of address space, through a pipe as from gzip, where the size is not known ahead, and from
// a file, whose size promises ranges that never come.
TEST(CliMemoryTest, RepeatedRangesAreHeldOnce) {
    TempDir dir;
    const std::string twoAddresses =
        "yes \"$(printf '1.2.3.4\\n5.6.7.8')\" 2>/dev/null | head -c 100000000";
    for (const std::string& limited :
         {twoAddresses + " | (ulimit -v 60000 && exec \"$0\" import --merge --count)",
          twoAddresses + " >list.txt && ulimit -v 60000 && exec \"$0\" import --merge --count "
                         "list.txt"}) {
        const Outcome run = RunShell(dir, limited);
        EXPECT_EQ(run.status, 0) << limited;
        EXPECT_EQ(run.err, "") << limited;
        EXPECT_EQ(run.out, "2 2\n") << limited;
    }
}

// find keeps what its operands need to the file's end once per record, not once per record and
// operand: 4,000 records of the whole space hold each of 2,000 operands, the same one repeated
// and others, 8,000,000 answers that would be 96 MB. The last record is damaged, so nothing is
// printed and only the memory held to the end matters.
TEST(CliMemoryTest, FindHoldsEachRecordFoundOnce) {
    TempDir dir;
    ASSERT_EQ(RunCli(dir, {"build"}, Repeat("0.0.0.0-255.255.255.255\n", 4000)).status, 0);
    Bytes file = ReadBytes(dir / "iprange.ipr");
    file.back() = 0x0B;
    WriteBytes(dir / "iprange.ipr", file);
    std::string operands = Repeat("1.2.3.4\n", 1000);
    for (int i = 0; i < 1000; ++i)
        operands += "10.0." + std::to_string(i >> 8) + "." + std::to_string(i & 255) + "\n";
    WriteText(dir / "operands.txt", operands);
    const Outcome run = RunShell(dir, "ulimit -v 60000 && exec \"$0\" find $(cat operands.txt)");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vantrel-cli: iprange.ipr: offset 56005: record byte is 0x0B, expected 0x0A\n");
}

// An endless bad line in a list of addresses is read to its end in pieces, never held: 100 MB of
// NUL bytes and a line of 100 MB fit in 60 MB of address space, and the address after them is
// still answered.
TEST(CliMemoryTest, FindReadsPastEndlessBadLines) {
    TempDir dir;
    ASSERT_EQ(RunCli(dir, {"build"}, "10.0.0.0-10.0.0.255\n").status, 0);
    const Outcome run = RunShell(
        dir, "(echo 10.0.0.1; head -c 100000000 /dev/zero; echo; head -c 100000000 /dev/zero | "
             "tr '\\0' x; echo; echo 10.0.0.2) | (ulimit -v 60000 && exec \"$0\" find -a -)");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "10.0.0.1: record 1: 10.0.0.0-10.0.0.255\n"
                       "10.0.0.2: record 1: 10.0.0.0-10.0.0.255\n");
    EXPECT_EQ(run.err, "vantrel-cli: <stdin>:2: binary input: NUL byte at offset 9\n"
                       "vantrel-cli: <stdin>:3: line longer than 1048576 bytes\n");
}
#endif

} // namespace
} // namespace clitest
