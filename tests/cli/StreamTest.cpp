// The standard streams of every command: bytes carried unchanged, pastes into terminals and
// consoles, readers that go, streams that are closed, and outputs that are full or refused.
#include "CliRunner.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace clitest {
namespace {

#ifdef _WIN32
struct ConsoleCase {
    const char* name;
    std::vector<std::string> args;
    // Typed at the console; "\r" is Enter.
    std::wstring typed;
    int status;

    friend void PrintTo(const ConsoleCase& row, std::ostream* os) { *os << row.name; }
};

class CliConsoleTest : public testing::TestWithParam<ConsoleCase> {};

// Lines pasted into a console after the one that ends a command are dropped, so cmd.exe never
// runs them; a command that reads its input to the end (Ctrl+Z) leaves what comes after it. The
// command runs in a new console of vantrel-console-paste's, which types the paste there first.
TEST_P(CliConsoleTest, EndingEarlyDropsTheRestOfAPaste) {
    const auto& c = GetParam();
    TempDir dir, logs;
    std::wstring commandLine = L"\"" + testsupport::Utf8Path(VANTREL_CONSOLE_PASTE).wstring() +
                               L"\" \"" + (logs / "result").wstring() + L"\" \"" + c.typed +
                               L"del /q *\r\" " + CommandLine({VANTREL_CLI}) + CommandLine(c.args);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_NEW_CONSOLE, nullptr, dir.Path().c_str(), &startup,
                               &process));
    CloseHandle(process.hThread);
    ASSERT_EQ(WaitExit(process.hProcess), 0);
    unsigned status = 0, left = 0;
    std::istringstream(ReadText(logs / "result")) >> status >> left;
    EXPECT_EQ(status, static_cast<unsigned>(c.status));
    // Two events, down and up, for each of the characters of "del /q *" and Enter; the release
    // of the last Enter read may wait there too.
    if (c.status == 0)
        EXPECT_GE(left, 18u);
    else
        EXPECT_EQ(left, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliConsoleTest,
    testing::Values(ConsoleCase{"BuildAtABadLine", {"build"}, L"1.2.3.4-5.6.7.8\rbad\r", 1},
                    ConsoleCase{"BuildToTheEnd", {"build"}, L"1.2.3.4-5.6.7.8\r\x1A\r", 0}),
    testsupport::RowName{});
#else

struct TerminalCase {
    const char* name;
    std::vector<std::string> args;
    std::string typed;
    int status;

    friend void PrintTo(const TerminalCase& row, std::ostream* os) { *os << row.name; }
};

class CliTerminalTest : public testing::TestWithParam<TerminalCase> {};

// Lines pasted into a terminal after the one that ends a command are dropped, so the shell
// never runs them; a command that reads its input to the end leaves what comes after it.
TEST_P(CliTerminalTest, EndingEarlyDropsTheRestOfAPaste) {
    const auto& c = GetParam();
    TempDir dir, logs;
    int terminal = -1, command = -1;
    ASSERT_EQ(::openpty(&terminal, &command, nullptr, nullptr, nullptr), 0);
    // In canonical mode every read takes one line, so the lines after the failing one are still
    // in the terminal when the command ends. Ctrl+D ends the input where a row has one.
    const std::string pasted = c.typed + "rm -rf ~\n";
    ASSERT_EQ(::write(terminal, pasted.data(), pasted.size()), static_cast<ssize_t>(pasted.size()));
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), VANTREL_CLI);
    const int status = WaitExit(Start(dir.Path(), args, {}, logs / "out", logs / "err", command));
    EXPECT_EQ(status, c.status) << ReadText(logs / "err");
    ::fcntl(command, F_SETFL, O_NONBLOCK);
    std::string left(256, '\0');
    const ssize_t got = ::read(command, left.data(), left.size());
    left.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(left, c.status == 0 ? "rm -rf ~\n" : "");
    ::close(command);
    ::close(terminal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliTerminalTest,
    testing::Values(
        TerminalCase{"BuildAtABadLine", {"build"}, "1.2.3.4-5.6.7.8\nbad\n", 1},
        TerminalCase{"CheckOfBinaryInput", {"check"}, std::string("1.2.3.4-5.6.7.8\n\0\n", 18), 1},
        TerminalCase{"ImportOfBinaryInput", {"import"}, std::string("1.2.3.4\n\0\n", 10), 1},
        TerminalCase{"BuildToTheEnd", {"build"}, "1.2.3.4-5.6.7.8\n\x04", 0}),
    testsupport::RowName{});
#endif

TEST(CliStreamTest, StandardStreamsCarryBytesUnchanged) {
    TempDir dir;
    // A Ctrl+Z byte is a line like any other, not the end of the input, and CR LF stays as
    // sent: the CR is dropped as on every system.
    const Outcome run = RunCli(dir, {"check"}, "1.2.3.4-5.6.7.8\r\n\x1A\r\n1.2.3.4-5.6.7.8\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "<stdin>: 3 lines, 1 failed, 0 with warnings\n");
    ASSERT_EQ(RunCli(dir, {"build"}, "1.2.3.4-5.6.7.8\r\n\x1A").status, 1);
    ASSERT_EQ(RunCli(dir, {"build"}, "10.13.10.26-10.13.10.26\r\n").status, 0);
    // The record holds the bytes 0D 0A 1A in plain sight; dump prints LF, not CR LF.
    EXPECT_EQ(RunCli(dir, {"dump"}).out, "10.13.10.26-10.13.10.26\n");
}

// Every command that prints, with enough output to pass the output buffer while reading.
struct PrintingCase {
    const char* name;
    std::vector<std::string> args;
    // The status of an output that fails: diff's 2 is trouble, since its 1 means "different".
    int failed = 1;

    friend void PrintTo(const PrintingCase& row, std::ostream* os) { *os << row.name; }
};

// A list of 10,000 ranges in list.txt, their range file iprange.ipr, and a list of one address
// to compare them with.
void WriteLongList(const TempDir& dir) {
    WriteText(dir / "list.txt", NumberedList(10000, 10));
    WriteText(dir / "one.txt", "1.2.3.4\n");
    ASSERT_EQ(RunCli(dir, {"build", "list.txt"}).status, 0);
}

const auto PrintingCommands =
    testing::Values(PrintingCase{"Check", {"check", "list.txt"}}, PrintingCase{"Dump", {"dump"}},
                    PrintingCase{"Import", {"import", "list.txt"}},
                    PrintingCase{"ImportMerge", {"import", "--merge", "list.txt"}},
                    PrintingCase{"Diff", {"diff", "one.txt", "list.txt"}, 2},
                    PrintingCase{"Help", {"--help"}}, PrintingCase{"Version", {"--version"}});

class CliClosedPipeTest : public testing::TestWithParam<PrintingCase> {};

// Like "| head" that has read enough: the command ends at once, quietly, with status 1 (diff: 2).
TEST_P(CliClosedPipeTest, EndsQuietly) {
    TempDir dir;
    WriteLongList(dir);
    CliProcess process(dir, GetParam().args, false, true);
    process.CloseInput();
    EXPECT_EQ(process.Wait(), GetParam().failed);
    EXPECT_EQ(process.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, CliClosedPipeTest, PrintingCommands, testsupport::RowName{});

// As "2>&1 | head": once the reader has gone, the next message ends the command, which then
// stops reading its input.
TEST(CliClosedErrorsTest, EndQuietly) {
    TempDir dir;
    CliProcess process(dir, {"check"}, true);
    process.CloseOutput();
    bool reading = true;
    for (int i = 0; reading && i < 100000; ++i)
        reading = process.Write("bad\n");
    EXPECT_FALSE(reading);
    EXPECT_EQ(process.Wait(), 1);
}

struct MissingStreamCase {
    const char* name;
    std::vector<std::string> args;
    int missing;
    int status;
    std::string out;
    std::string err;

    friend void PrintTo(const MissingStreamCase& row, std::ostream* os) { *os << row.name; }
};

class CliMissingStreamTest : public testing::TestWithParam<MissingStreamCase> {};

// A standard stream that is closed ("2>&-") or, on Windows, has no handle at all, is as if it
// led to /dev/null: the command runs as usual, and no file it opens takes the stream's place,
// so the range file never holds a message.
TEST_P(CliMissingStreamTest, IsTakenForNullAndNeverBecomesAFile) {
    const auto& c = GetParam();
    TempDir dir, logs;
    WriteText(dir / "list.txt", "192.168.0.1-192.168.0.254\n");
    WriteText(dir / "damaged.txt", "192.168.0.1-192.168.0.254\nbad\n");
    WriteText(logs / "in", "");
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), VANTREL_CLI);
#ifdef _WIN32
    const int status =
        WaitExit(Start(dir.Path(), args, logs / "in", logs / "out", logs / "err", true, c.missing));
#else
    const int status = WaitExit(Start(dir.Path(), args, logs / "in", logs / "out", logs / "err", -1,
                                      [&c] { ::close(c.missing); }));
#endif
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ReadText(logs / "out"), c.out);
    EXPECT_EQ(ReadText(logs / "err"), c.err);
    const bool built = c.args.front() == "build" && c.status == 0;
    if (built && c.args.back() == "list.txt")
        EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), OneRecordFile);
    else if (built)
        EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), HexBytes("11 03 00 00 00 00"));
    else
        EXPECT_FALSE(fs::exists(dir / "iprange.ipr"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliMissingStreamTest,
    testing::Values(MissingStreamCase{"BuildWithoutInput", {"build"}, 0, 1, "", EmptyInputRefusal},
                    MissingStreamCase{
                        "BuildWithoutInputAllowedEmpty", {"build", "--allow-empty"}, 0, 0, "", ""},
                    MissingStreamCase{"BuildWithoutOutput", {"build", "list.txt"}, 1, 0, "", ""},
                    // The refusal of the empty input goes nowhere; the status says it.
                    MissingStreamCase{"BuildWithoutErrors", {"build"}, 2, 1, "", ""},
                    MissingStreamCase{
                        "ImportWithoutOutput",
                        {"import", "damaged.txt"},
                        1,
                        1,
                        "",
                        "vantrel-cli: damaged.txt:2: not an IPv4 address, range or CIDR block: "
                        "'bad'\n" +
                            OwnNetworkWarning(254)},
                    MissingStreamCase{"ImportWithoutErrors",
                                      {"import", "damaged.txt"},
                                      2,
                                      1,
                                      "192.168.0.1-192.168.0.254\n",
                                      ""}),
    testsupport::RowName{});

#ifdef _WIN32
class CliFullDiskTest : public testsupport::FullDisk,
                        public testing::WithParamInterface<PrintingCase> {};

TEST_P(CliFullDiskTest, OutputThatCannotBeWrittenIsAFailure) {
    TempDir dir;
    WriteLongList(dir);
    const Outcome run = RunCli(dir, GetParam().args, "", scratch / "out.txt");
    EXPECT_EQ(run.status, GetParam().failed);
    EXPECT_EQ(run.err, "vantrel-cli: <stdout>: No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(Table, CliFullDiskTest, PrintingCommands, testsupport::RowName{});
#else

// Windows has no /dev/full: CliFullDiskTest fills a tiny disk instead.
class CliFullOutputTest : public testing::TestWithParam<PrintingCase> {};

TEST_P(CliFullOutputTest, IsAFailureWithTheReason) {
    TempDir dir;
    WriteLongList(dir);
    const Outcome run = RunCli(dir, GetParam().args, "", fs::path("/dev/full"));
    EXPECT_EQ(run.status, GetParam().failed);
    EXPECT_EQ(run.err, "vantrel-cli: <stdout>: No space left on device\n");
}

INSTANTIATE_TEST_SUITE_P(Table, CliFullOutputTest, PrintingCommands, testsupport::RowName{});

class CliOutputSizeLimitTest : public testing::TestWithParam<PrintingCase> {};

// Every command ignores SIGXFSZ: output past the file size limit is a failed write, told as such.
TEST_P(CliOutputSizeLimitTest, IsAFailureWithTheReason) {
    TempDir dir, logs;
    WriteLongList(dir);
    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin(), VANTREL_CLI);
    const int limited =
        WaitStatus(Start(dir.Path(), args, "/dev/null", logs / "out", logs / "err", -1, [] {
            const rlimit limit{1000, 1000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }));
    EXPECT_TRUE(WIFEXITED(limited) && WEXITSTATUS(limited) == 1) << limited;
    EXPECT_EQ(ReadText(logs / "err"), "vantrel-cli: <stdout>: File too large\n");
    EXPECT_EQ(fs::file_size(logs / "out"), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Table, CliOutputSizeLimitTest,
                         testing::Values(PrintingCase{"Dump", {"dump"}},
                                         PrintingCase{"Import", {"import", "list.txt"}},
                                         PrintingCase{"Help", {"--help"}}),
                         testsupport::RowName{});
#endif

// A standard output opened only for reading refuses every write: that is told as what it is, not
// as a full disk.
TEST(CliOutputTest, RefusedOutputIsToldAsItIs) {
    TempDir dir;
    const fs::path in = dir / ".stdin", out = dir / ".stdout", err = dir / ".stderr";
    WriteText(in, "");
    WriteText(out, "");
#ifdef _WIN32
    EXPECT_EQ(WaitExit(Start(dir.Path(), {VANTREL_CLI, "--version"}, in, out, err, false)), 1);
    const int reason = EIO;
#else
    const auto readOnly = [&out] {
        const int fd = ::open(out.c_str(), O_RDONLY);
        if (fd < 0 || ::dup2(fd, 1) < 0)
            ::_exit(126);
        ::close(fd);
    };
    EXPECT_EQ(WaitExit(Start(dir.Path(), {VANTREL_CLI, "--version"}, in, out, err, -1, readOnly)),
              1);
    const int reason = EBADF;
#endif
    EXPECT_EQ(ReadText(err), "vantrel-cli: <stdout>: " + std::string(std::strerror(reason)) + "\n");
}

} // namespace
} // namespace clitest
