// Saving a range file, by build and import -o alike: kills, signals, interruptions, file size
// limits, other programs holding the file, and pipelines whose inputs fail, none of which ever
// leaves the list in use broken.
#include "CliRunner.h"

#include <cerrno>
#include <chrono>
#include <iterator>
#include <random>
#include <thread>
#include <tuple>
#include <utility>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else

#include <windows.h>
#endif

namespace clitest {
namespace {

// The temporary files that saves left in a folder.
std::vector<fs::path> TemporaryFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".iprange.ipr.") && name.ends_with(".tmp"))
            found.push_back(entry.path());
    }
    return found;
}

// Whatever the moment of a SIGKILL (TerminateProcess on Windows), iprange.ipr is the old file
// or the new complete one, and at most one temporary file is left. Under Wine every start of a
// program costs a good part of a second, so the Windows build tries fewer moments.
#ifdef _WIN32
constexpr int KillRounds = 6;
#else
constexpr int KillRounds = 20;
#endif

TEST(CliSaveTest, KilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    TempDir dir, logs;
    WriteText(dir / "list.txt", NumberedList(200000, 10));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(RunCli(dir, {"build", "-o", "new.ipr", "list.txt"}).status, 0);
    const auto buildTime = std::chrono::steady_clock::now() - started;
    const Bytes fresh = ReadBytes(dir / "new.ipr");
    fs::remove(dir / "new.ipr");
    const Bytes old = OneRecordFile;

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(buildTime).count() * 6 / 5);
    int keptOld = 0;
    WriteText(logs / "in", "");
    for (int round = 0; round < KillRounds; ++round) {
        WriteBytes(dir / "iprange.ipr", old);
        const Process build = Start(dir.Path(), {VANTREL_CLI, "build", "list.txt"}, logs / "in",
                                    logs / "out", logs / "err");
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        KillNow(build);
        WaitExit(build);
        const Bytes now = ReadBytes(dir / "iprange.ipr");
        ASSERT_TRUE(now == old || now == fresh)
            << "round " << round << ": " << now.size() << " bytes";
        keptOld += now == old;
        const auto left = TemporaryFiles(dir.Path());
        ASSERT_LE(left.size(), 1u) << "round " << round;
        for (const auto& file : left)
            fs::remove(file);
    }
    RecordProperty("rounds that kept the old file", keptOld);
}

TEST(CliSaveTest, TwoBuildsAtOnceLeaveOneCompleteList) {
    TempDir dir, logs;
    // Of different lengths, so that a mix can't pass for either.
    WriteText(dir / "a.txt", NumberedList(150000, 10));
    WriteText(dir / "b.txt", NumberedList(150001, 20));
    ASSERT_EQ(RunCli(dir, {"build", "-o", "a.ipr", "a.txt"}).status, 0);
    ASSERT_EQ(RunCli(dir, {"build", "-o", "b.ipr", "b.txt"}).status, 0);
    const Bytes a = ReadBytes(dir / "a.ipr"), b = ReadBytes(dir / "b.ipr");
    WriteText(logs / "in", "");
    for (int round = 0; round < 3; ++round) {
        const Process first = Start(dir.Path(), {VANTREL_CLI, "build", "a.txt"}, logs / "in",
                                    logs / "out1", logs / "err1");
        const Process second = Start(dir.Path(), {VANTREL_CLI, "build", "b.txt"}, logs / "in",
                                     logs / "out2", logs / "err2");
        EXPECT_EQ(WaitExit(first), 0);
        EXPECT_EQ(WaitExit(second), 0);
        const Bytes now = ReadBytes(dir / "iprange.ipr");
        EXPECT_TRUE(now == a || now == b) << now.size() << " bytes";
        EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
    }
}

#ifdef _WIN32
// Which file a name stands for: a rename puts another file in its place, a copy in place keeps
// the same one.
std::tuple<DWORD, DWORD, DWORD> FileIdentity(const fs::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(handle, &info)) << GetLastError();
    CloseHandle(handle);
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The list that `build` makes of `text`, built in a folder of its own.
Bytes BuiltList(const std::string& text) {
    TempDir scratch;
    WriteText(scratch / "list.txt", text);
    EXPECT_EQ(RunCli(scratch, {"build", "list.txt"}).status, 0);
    return ReadBytes(scratch / "iprange.ipr");
}

class CliScannerTest : public testing::TestWithParam<int> {};

// A virus scanner opens every new file as it appears, sharing reading and writing but not
// deletion. The new list's file is open with delete access while the build runs, so such a
// program can't open it at all: the list is replaced by the rename (another file in its place,
// not a copy into the old one), whether the scanner would have held the file for a moment or for
// longer than the save waits, and no temporary file stays. The input is a pipe held open, so the
// new file exists while the scanner tries it.
TEST_P(CliScannerTest, CantHoldTheNewFileSoTheRenameReplacesTheList) {
    TempDir dir;
    const std::string newList = NumberedList(300000, 20);
    WriteText(dir / "old.txt", NumberedList(300000, 10));
    ASSERT_EQ(RunCli(dir, {"build", "old.txt"}).status, 0);
    fs::remove(dir / "old.txt");
    const auto oldIdentity = FileIdentity(dir / "iprange.ipr");
    CliProcess build(dir, {"build"});
    ASSERT_TRUE(build.Write(newList.substr(0, newList.size() / 2)));
    testsupport::THolder scanner(VANTREL_HOLD_FILE, dir.Path() / ".iprange.ipr.*.tmp", L"read",
                                 L"rw", GetParam());
    EXPECT_EQ(scanner.Report(), "refused 32");
    ASSERT_TRUE(build.Write(newList.substr(newList.size() / 2)));
    EXPECT_EQ(build.Wait(), 0);
    EXPECT_EQ(build.Errors(), "");
    EXPECT_EQ(scanner.Wait(), 3);
    EXPECT_NE(FileIdentity(dir / "iprange.ipr"), oldIdentity);
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), BuiltList(newList));
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, CliScannerTest, testing::Values(300, 5000),
                         [](const testing::TestParamInfo<int>& row) {
                             return "Holding" + std::to_string(row.param) + "ms";
                         });

struct InterruptCase {
    const char* name;
    DWORD event;
    // How long another program holds iprange.ipr, sharing nothing, from when the build's input
    // ends; 0 for an interruption while the build still waits for input.
    int heldMilliseconds;
    bool replaced;

    friend void PrintTo(const InterruptCase& row, std::ostream* os) { *os << row.name; }
};

class CliInterruptTest : public testing::TestWithParam<InterruptCase> {};

// The list in use, built from a list of 1,000 ranges: its bytes.
Bytes BuildOldList(const TempDir& dir) {
    WriteText(dir / "old.txt", NumberedList(1000, 10));
    EXPECT_EQ(RunCli(dir, {"build", "old.txt"}).status, 0);
    fs::remove(dir / "old.txt");
    return ReadBytes(dir / "iprange.ipr");
}

// Ctrl+C and Ctrl+Break are held back from just before the list is replaced until the replace
// has succeeded or failed: a save that then replaces the list (the holder lets go within the
// two seconds the save waits) ends with success; one that fails (the holder keeps the list)
// removes its new file, keeps the old list and ends as interrupted, without the failure's
// message. While the lines are still being read they end the program at once, as interrupted,
// without a temporary file. The interruption comes while the save waits for the holder, once
// the new file's header is written.
TEST_P(CliInterruptTest, EndsWithTheSavesOutcome) {
    const auto& c = GetParam();
    TempDir dir;
    const Bytes old = BuildOldList(dir);
    const std::string newList = NumberedList(2000, 20);
    CliProcess build(dir, {"build"});
    ASSERT_TRUE(build.Write(newList));
    std::optional<testsupport::THolder> holder;
    if (c.heldMilliseconds > 0) {
        holder.emplace(VANTREL_HOLD_FILE, dir / "iprange.ipr", L"read", L"none",
                       c.heldMilliseconds);
        build.CloseInput();
        // The header goes in last, just before the replace.
        // The new file is open with delete access: only an open that shares deletion reads it.
        const auto firstByte = [&dir] {
            const auto temporary = TemporaryFiles(dir.Path());
            if (temporary.empty())
                return 0;
            const HANDLE file = CreateFileW(temporary.front().c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            std::uint8_t byte = 0;
            DWORD got = 0;
            ReadFile(file, &byte, 1, &got, nullptr);
            CloseHandle(file);
            return static_cast<int>(byte);
        };
        for (int waited = 0; waited < 20000 && firstByte() != 0x11; waited += 5)
            Sleep(5);
        Sleep(100);
    } else {
        while (TemporaryFiles(dir.Path()).empty())
            Sleep(5);
    }
    build.SendControl(c.event);
    const int status = build.Wait();
    EXPECT_EQ(status, c.replaced ? 0 : static_cast<int>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(build.Errors(), "");
    holder.reset();
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), c.replaced ? BuiltList(newList) : old);
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliInterruptTest,
    testing::Values(InterruptCase{"CtrlCWhileReading", CTRL_C_EVENT, 0, false},
                    InterruptCase{"CtrlBreakWhileReading", CTRL_BREAK_EVENT, 0, false},
                    InterruptCase{"CtrlCThenReplaced", CTRL_C_EVENT, 600, true},
                    InterruptCase{"CtrlBreakThenReplaced", CTRL_BREAK_EVENT, 600, true},
                    InterruptCase{"CtrlCAndTheListHeldLong", CTRL_C_EVENT, 10000, false},
                    InterruptCase{"CtrlBreakAndTheListHeldLong", CTRL_BREAK_EVENT, 10000, false}),
    testsupport::RowName{});

struct MappedCase {
    const char* name;
    std::size_t lines;
    int status;
    std::string err;

    friend void PrintTo(const MappedCase& row, std::ostream* os) { *os << row.name; }
};

class CliMappedTest : public testing::TestWithParam<MappedCase> {};

// A program that has iprange.ipr mapped into memory, sharing reading and writing: Windows
// refuses to cut the file, so a shorter list fails with 1224 before a byte of the old one is
// overwritten, and the old list stays whole; a longer list is written into the file.
TEST_P(CliMappedTest, ShorterListKeepsTheOldOneWholeAndLongerIsWrittenInPlace) {
    const auto& c = GetParam();
    TempDir dir;
    const Bytes old = BuildOldList(dir);
    const auto oldIdentity = FileIdentity(dir / "iprange.ipr");
    const std::string newList = NumberedList(c.lines, 20);
    WriteText(dir / "new.txt", newList);
    std::optional<testsupport::THolder> holder;
    holder.emplace(VANTREL_HOLD_FILE, dir / "iprange.ipr", L"map", L"rw", 10000);
    const Outcome run = RunCli(dir, {"build", "new.txt"});
    holder.reset();
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), c.status == 0 ? BuiltList(newList) : old);
    EXPECT_EQ(FileIdentity(dir / "iprange.ipr"), oldIdentity);
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, CliMappedTest,
                         testing::Values(MappedCase{"Shorter", 10, 1,
                                                    "vantrel-cli: iprange.ipr: I/O error 1224\n"},
                                         MappedCase{"Longer", 5000, 0, ""}),
                         testsupport::RowName{});
#endif

// A good list is only ever replaced by a whole, good list: import -o saves as build does, and
// neither replaces the list in use with part of a list or with nothing.

// The list in use in these tests: two ranges, so that a list of one can't pass for it.
const std::string OldList = "1.2.3.4-1.2.3.4\n5.6.7.0-5.6.7.255\n";

// The list in use as iprange.ipr, a long list new.txt and its gzip new.txt.gz, and a short one.
Bytes WriteUpdateInputs(const TempDir& dir) {
    EXPECT_EQ(RunCli(dir, {"build"}, OldList).status, 0);
    WriteText(dir / "new.txt", NumberedList(3000, 20));
    WriteBytes(dir / "new.txt.gz", Gzip(ToBytes(NumberedList(3000, 20))));
    WriteText(dir / "good.txt", "9.9.9.9\n");
    WriteText(dir / "allow.txt", "20.0.0.0/24\n");
    return ReadBytes(dir / "iprange.ipr");
}

struct SavedResultCase {
    const char* name;
    std::vector<std::string> args;

    friend void PrintTo(const SavedResultCase& row, std::ostream* os) { *os << row.name; }
};

class CliSavedResultTest : public testing::TestWithParam<SavedResultCase> {};

// import -o saves, in every mode that gives ranges, the very file that build writes from what
// import prints, and leaves no temporary file.
TEST_P(CliSavedResultTest, IsWhatBuildWritesFromThePrintedResult) {
    TempDir dir;
    WriteUpdateInputs(dir);
    std::vector<std::string> args = GetParam().args;
    const Outcome printed = RunCli(dir, args);
    ASSERT_EQ(printed.status, 0) << printed.err;
    ASSERT_EQ(RunCli(dir, {"build", "-o", "piped.ipr"}, printed.out).status, 0);
    args.insert(args.begin() + 1, {"-o", "iprange.ipr"});
    const Outcome saved = RunCli(dir, args);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "");
    EXPECT_EQ(saved.err, printed.err);
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), ReadBytes(dir / "piped.ipr"));
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CliSavedResultTest,
    testing::Values(
        SavedResultCase{"InInputOrder", {"import", "new.txt.gz", "iprange.ipr", "good.txt"}},
        SavedResultCase{"Merged", {"import", "--merge", "iprange.ipr", "new.txt.gz", "good.txt"}},
        SavedResultCase{"Except", {"import", "--except", "allow.txt", "new.txt.gz", "iprange.ipr"}},
        SavedResultCase{"Common", {"import", "--common", "new.txt", "new.txt.gz"}}),
    testsupport::RowName{});

// -o saves ranges; the forms that print something else can't go with it, and --allow-empty is
// for a saved list alone. Nothing is written either way.
TEST(CliSavedResultTest, PrintedFormsAreUsageErrors) {
    TempDir dir;
    const Bytes old = WriteUpdateInputs(dir);
    for (const auto& [option, message] : std::vector<std::pair<std::string, std::string>>{
             {"--cidr", "vantrel-cli: '--cidr' can't go with '-o': -o saves the ranges as a range "
                        "file\n"},
             {"--count", "vantrel-cli: '--count' can't go with '-o': -o saves the ranges as a "
                         "range file\n"}}) {
        const Outcome run = RunCli(dir, {"import", option, "-o", "iprange.ipr", "good.txt"});
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_TRUE(run.err.starts_with(message)) << run.err;
    }
    const Outcome run = RunCli(dir, {"import", "--allow-empty", "good.txt"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(
        run.err.starts_with("vantrel-cli: '--allow-empty' is for a result saved with '-o'\n"))
        << run.err;
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), old);
}

// An empty result replaces the list only when asked for: what lists share may be nothing.
TEST(CliSavedResultTest, EmptyResultKeepsTheListUnlessAnEmptyOneIsAsked) {
    TempDir dir;
    const Bytes old = WriteUpdateInputs(dir);
    Outcome run =
        RunCli(dir, {"import", "--common", "-o", "iprange.ipr", "iprange.ipr", "good.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: no address is in every input\n"
                       "vantrel-cli: no ranges; iprange.ipr is kept (--allow-empty writes an "
                       "empty list)\n");
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), old);
    run = RunCli(dir, {"import", "--common", "-o", "iprange.ipr", "--allow-empty", "iprange.ipr",
                       "good.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "vantrel-cli: no address is in every input\n");
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), HexBytes("11 03 00 00 00 00"));
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

#ifndef _WIN32
struct PipelineCase {
    const char* name;
    // Run by /bin/sh in the folder of WriteUpdateInputs, with vantrel-cli as $0; new.txt.gz is
    // cut short first when cutGzip is set.
    std::string script;
    bool cutGzip;
    std::string err;

    friend void PrintTo(const PipelineCase& row, std::ostream* os) { *os << row.name; }
};

class CliPipelineTest : public testing::TestWithParam<PipelineCase> {};

// A list update as scripts and cron jobs run it, with -o or through a pipe into build, from a
// download that went wrong: the list in use stays byte for byte, with status 1 (a pipeline's
// status is its last command's), no temporary file, and messages that say why.
TEST_P(CliPipelineTest, KeepsTheListInUse) {
    const auto& c = GetParam();
    TempDir dir;
    const Bytes old = WriteUpdateInputs(dir);
    if (c.cutGzip)
        WriteBytes(dir / "new.txt.gz", CutTo(ReadBytes(dir / "new.txt.gz"), 2000));
    const Outcome run = RunShell(dir, c.script);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), old);
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

const std::string CutShort = "vantrel-cli: new.txt.gz: offset 2000: gzip data cut short\n";
const std::string KeptSaved = "vantrel-cli: an input failed: iprange.ipr is kept\n";
const std::string NoLinesKept = "vantrel-cli: <stdin>: no lines; iprange.ipr is kept "
                                "(--allow-empty writes an empty list)\n";
const std::string NothingInStdin = "vantrel-cli: <stdin>: no IPv4 ranges recognised\n";
const std::string Missing = "vantrel-cli: missing.txt: No such file or directory\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CliPipelineTest,
    testing::Values(
        PipelineCase{"CutGzipSaved", "\"$0\" import --merge -o iprange.ipr iprange.ipr new.txt.gz",
                     true, CutShort + KeptSaved},
        PipelineCase{"CutGzipPiped", "\"$0\" import --merge iprange.ipr new.txt.gz | \"$0\" build",
                     true, CutShort + NothingPrinted + NoLinesKept},
        PipelineCase{"CutGzipSavedInInputOrder", "\"$0\" import -o iprange.ipr new.txt.gz", true,
                     CutShort + KeptSaved},
        PipelineCase{"CutGzipSavedCommon",
                     "\"$0\" import --common -o iprange.ipr new.txt new.txt.gz", true,
                     CutShort + KeptSaved},
        PipelineCase{"CutGzipAsAllowListSaved",
                     "\"$0\" import --except new.txt.gz -o iprange.ipr good.txt", true,
                     CutShort + "vantrel-cli: allow-list not applied: iprange.ipr is kept\n"},
        PipelineCase{"EmptyInputSaved", ": | \"$0\" import --merge -o iprange.ipr iprange.ipr -",
                     false, NothingInStdin + KeptSaved},
        PipelineCase{"EmptyInputPiped", ": | \"$0\" import --merge - | \"$0\" build", false,
                     NothingInStdin + NothingPrinted + NoLinesKept},
        PipelineCase{"EmptyInputBuild", ": | \"$0\" build", false, NoLinesKept},
        PipelineCase{"ClosedInputSaved", "\"$0\" import --merge -o iprange.ipr iprange.ipr - <&-",
                     false, NothingInStdin + KeptSaved},
        PipelineCase{"ClosedInputPiped", "\"$0\" import --merge <&- | \"$0\" build", false,
                     NothingInStdin + NothingPrinted + NoLinesKept},
        PipelineCase{"ClosedInputBuild", "\"$0\" build <&-", false, NoLinesKept},
        PipelineCase{"FailedAmongSeveralSaved",
                     "\"$0\" import --merge -o iprange.ipr iprange.ipr missing.txt good.txt", false,
                     Missing + KeptSaved},
        PipelineCase{"FailedAmongSeveralPiped",
                     "\"$0\" import --merge iprange.ipr missing.txt good.txt | \"$0\" build", false,
                     Missing + NothingPrinted + NoLinesKept}),
    testsupport::RowName{});

#ifndef __SANITIZE_ADDRESS__
// A merge that runs out of memory saves nothing: 3,000,000 distinct ranges need more than a
// 24 MiB address space. Not in the sanitizer build, where no such limit can be set.
TEST(CliSavedResultTest, RunningOutOfMemoryKeepsTheList) {
    TempDir dir;
    const Bytes old = WriteUpdateInputs(dir);
    const Outcome run =
        RunShell(dir, "awk 'BEGIN { for (i = 0; i < 3000000; i++) printf \"10.%d.%d.%d\\n\", "
                      "int(i / 32768) % 256, int(i / 128) % 256, i % 128 * 2 }' >spaced.txt && "
                      "ulimit -v 24576 && exec \"$0\" import --merge -o iprange.ipr spaced.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: out of memory\n");
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), old);
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}
#endif

struct RenameSignalCase {
    const char* name;
    // Raised right after the rename; 0 for none.
    int signal;
    // Makes the rename fail, renaming nothing; 0 for a rename that happens.
    int renameErrno;

    friend void PrintTo(const RenameSignalCase& row, std::ostream* os) { *os << row.name; }
};

class CliRenameSignalTest : public testing::TestWithParam<RenameSignalCase> {};

// The status of a save says what happened to the list. A signal that arrives right after the
// rename (raised there by a stand-in for rename(), loaded into the program with LD_PRELOAD) finds
// the new list in place, and the program ends with 0; after a rename that failed, the new file is
// removed and the program ends as the signal, or the error, says. build and import -o alike.
TEST_P(CliRenameSignalTest, StatusSaysWhetherTheListWasSaved) {
    const auto& c = GetParam();
    TempDir dir, logs;
    WriteUpdateInputs(dir);
    ASSERT_EQ(RunCli(dir, {"build", "-o", "old.ipr"}, OldList).status, 0);
    ASSERT_EQ(RunCli(dir, {"build", "-o", "new.ipr", "new.txt"}).status, 0);
    const Bytes old = ReadBytes(dir / "old.ipr"), fresh = ReadBytes(dir / "new.ipr");
    // The loader splits LD_PRELOAD at spaces and colons, which the build folder may hold: the
    // library is loaded through a link in a folder of the test's own.
    const fs::path preload = logs / "rename_signal.so";
    fs::create_symlink(VANTREL_RENAME_SIGNAL, preload);
    ASSERT_EQ(preload.string().find_first_of(" :"), std::string::npos) << preload;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{VANTREL_CLI, "build", "new.txt"},
          std::vector<std::string>{VANTREL_CLI, "import", "-o", "iprange.ipr", "new.txt.gz"}}) {
        SCOPED_TRACE(command[1]);
        WriteBytes(dir / "iprange.ipr", old);
        const int status = WaitStatus(
            Start(dir.Path(), command, "/dev/null", logs / "out", logs / "err", -1, [&c, &preload] {
                ::setenv("LD_PRELOAD", preload.c_str(), 1);
                // The sanitizers' runtime wants to be loaded first, which it is not beside a
                // preloaded library; that changes nothing here.
                const char* asan = std::getenv("ASAN_OPTIONS");
                ::setenv("ASAN_OPTIONS",
                         (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
                if (c.signal != 0)
                    ::setenv("VANTREL_RENAME_SIGNAL", std::to_string(c.signal).c_str(), 1);
                if (c.renameErrno != 0)
                    ::setenv("VANTREL_RENAME_ERRNO", std::to_string(c.renameErrno).c_str(), 1);
            }));
        const std::string err = ReadText(logs / "err");
        if (c.renameErrno == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << err;
            EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), fresh);
        } else if (c.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
            EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), old);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_EQ(err, "vantrel-cli: iprange.ipr: File access denied\n");
            EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), old);
        }
        EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CliRenameSignalTest,
                         testing::Values(RenameSignalCase{"SigtermAfterTheRename", SIGTERM, 0},
                                         RenameSignalCase{"SigintAfterTheRename", SIGINT, 0},
                                         RenameSignalCase{"SighupAfterTheRename", SIGHUP, 0},
                                         RenameSignalCase{"SigtermAfterAFailedRename", SIGTERM,
                                                          EACCES},
                                         RenameSignalCase{"FailedRename", 0, EACCES}),
                         testsupport::RowName{});

class CliSignalTest : public testing::TestWithParam<int> {};

// The build waits for more lines on an open pipe while its temporary file exists; the signal
// removes that file, keeps the old list and ends the program as the signal does.
TEST_P(CliSignalTest, RemovesTheTemporaryFileAndKeepsTheOldList) {
    TempDir dir;
    const Bytes old = OneRecordFile;
    WriteBytes(dir / "iprange.ipr", old);
    int channel[2];
    ASSERT_EQ(::pipe2(channel, O_CLOEXEC), 0);
    const pid_t build =
        Start(dir.Path(), {VANTREL_CLI, "build"}, {}, "/dev/null", "/dev/null", channel[0]);
    ::close(channel[0]);
    const std::string lines = NumberedList(1000, 10);
    ASSERT_EQ(::write(channel[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    for (int wait = 0; wait < 1000 && TemporaryFiles(dir.Path()).empty(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(TemporaryFiles(dir.Path()).size(), 1u);
    ::kill(build, GetParam());
    const int status = WaitStatus(build);
    ::close(channel[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), old);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignalTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& row) {
                             return std::string(sigabbrev_np(row.param));
                         });

// The build ignores SIGXFSZ: a write past the file size limit is reported, not a silent end. The
// records go in blocks, so the limit falls inside one and the write stores part of it.
TEST(CliSaveTest, FileSizeLimitIsReportedAndKeepsTheOldList) {
    TempDir dir, logs;
    const Bytes old = OneRecordFile;
    WriteBytes(dir / "iprange.ipr", old);
    WriteText(dir / "list.txt", NumberedList(100, 10));
    const int status = WaitStatus(Start(dir.Path(), {VANTREL_CLI, "build", "list.txt"}, "/dev/null",
                                        logs / "out", logs / "err", -1, [] {
                                            const rlimit limit{1005, 1005};
                                            ::setrlimit(RLIMIT_FSIZE, &limit);
                                        }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadText(logs / "err"), "vantrel-cli: iprange.ipr: Disk full\n");
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), old);
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

struct SavedImportCase {
    std::string name;
    std::vector<std::string> args;
};

class CliImportSaveLimitTest : public testing::TestWithParam<SavedImportCase> {};

// import -o writes its blocks of records as the inputs are read: a block the file size limit
// cuts ends the command there, told as the save's failure, not as the input's, and the inputs
// after it are not read into a save that has failed.
TEST_P(CliImportSaveLimitTest, EndsTheImportAndKeepsTheOldList) {
    TempDir dir, logs;
    const Bytes old = OneRecordFile;
    WriteBytes(dir / "iprange.ipr", old);
    // More than a block of records, so that the first block is written while the list is read.
    WriteText(dir / "list.txt", NumberedList(20000, 10));
    WriteText(dir / "more.txt", NumberedList(10, 20));
    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin(), VANTREL_CLI);
    const int status =
        WaitStatus(Start(dir.Path(), args, "/dev/null", logs / "out", logs / "err", -1, [] {
            const rlimit limit{1005, 1005};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadText(logs / "err"), "vantrel-cli: iprange.ipr: Disk full\n");
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), old);
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliImportSaveLimitTest,
    testing::Values(SavedImportCase{"OneInput", {"import", "-o", "iprange.ipr", "list.txt"}},
                    SavedImportCase{"MoreInputsAfterIt",
                                    {"import", "-o", "iprange.ipr", "list.txt", "more.txt"}}),
    testsupport::RowName{});

// A process's descriptors (/dev/stdout, /dev/fd/N) are written in place, as devices are:
// never a path to rename over, whatever file they lead to.
TEST(CliSaveTest, StandardOutputIsWrittenInPlace) {
    TempDir dir, logs;
    WriteText(dir / "list.txt", "192.168.0.1-192.168.0.254\n");
    const Bytes expected = OneRecordFile;

    // A pipe whose reader has gone fails the build instead of waiting for a reader forever.
    int channel[2];
    ASSERT_EQ(::pipe2(channel, O_CLOEXEC), 0);
    ::close(channel[0]);
    const std::string writeEnd = "/dev/fd/" + std::to_string(channel[1]);
    const int closed =
        WaitStatus(Start(dir.Path(), {VANTREL_CLI, "build", "-o", "/dev/stdout", "list.txt"},
                         "/dev/null", writeEnd, logs / "err"));
    ::close(channel[1]);
    EXPECT_TRUE(WIFEXITED(closed) && WEXITSTATUS(closed) == 1) << closed;
    EXPECT_EQ(ReadText(logs / "err"), "vantrel-cli: /dev/stdout: I/O error 232\n");
    fs::remove(logs / "err");

    // A file on standard output gets the bytes in its own inode, with no temporary file.
    WriteText(logs / "out.ipr", "");
    struct stat before {};
    ASSERT_EQ(::stat((logs / "out.ipr").c_str(), &before), 0);
    const Outcome toFile =
        RunCli(dir, {"build", "-o", "/dev/stdout", "list.txt"}, "", logs / "out.ipr");
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(ReadBytes(logs / "out.ipr"), expected);
    struct stat after {};
    ASSERT_EQ(::stat((logs / "out.ipr").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(std::distance(fs::directory_iterator(logs.Path()), fs::directory_iterator()), 1);

    // A deleted file's descriptor: nothing named after the link's text appears.
    const int deleted = WaitStatus(
        Start(dir.Path(), {VANTREL_CLI, "build", "-o", "/dev/fd/7", "list.txt"}, "/dev/null",
              logs / "out", logs / "err", -1, [&] {
                  const int fd = ::open((logs / "deleted.ipr").c_str(), O_WRONLY | O_CREAT, 0644);
                  if (fd < 0 || ::dup2(fd, 7) < 0 || ::unlink((logs / "deleted.ipr").c_str()) != 0)
                      ::_exit(126);
              }));
    EXPECT_TRUE(WIFEXITED(deleted) && WEXITSTATUS(deleted) == 0) << deleted;
    EXPECT_FALSE(fs::exists(logs / "deleted.ipr (deleted)"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}
#else

class CliBuildFullDiskTest : public testsupport::FullDisk {};

TEST_F(CliBuildFullDiskTest, FullDiskGivesTheSystemCodeAndLeavesNothing) {
    TempDir dir;
    const std::string output = testsupport::Utf8String(scratch / "iprange.ipr");
    const Outcome run = RunCli(dir, {"build", "-o", output}, "1.2.3.4-5.6.7.8\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: " + output + ": I/O error 112\n");
    EXPECT_EQ(testsupport::Entries(scratch), std::vector<std::string>{"filler"});
}
#endif

} // namespace
} // namespace clitest
