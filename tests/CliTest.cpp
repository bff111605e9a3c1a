// vantrel-cli run as a real process: its files, its output and its exit status.
#include "ListFixtures.h"
#include "TestSupport.h"
#include "rangefile/RangeText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "rangefile/Utf16.h"

#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::CutTo;
using testsupport::Gzip;
using testsupport::HexBytes;
using testsupport::P2bImage;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::ToBytes;
using testsupport::WriteBytes;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const fs::path& file) {
    const Bytes bytes = ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

void WriteText(const fs::path& file, const std::string& text) {
    WriteBytes(file, Bytes(text.begin(), text.end()));
}

#ifdef _WIN32

// Quotes an argument so that the child's command line parser gives it back unchanged:
// backslashes count only before a quote.
std::wstring QuoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        quoted.push_back(c);
        backslashes = 0;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L'"';
}

std::wstring CommandLine(const std::vector<std::string>& args) {
    std::wstring commandLine;
    for (const auto& arg : args)
        commandLine += QuoteArgument(rangefile::Utf8ToUtf16(arg).value()) + L' ';
    return commandLine;
}

using Process = HANDLE;

// Starts the program in `dir` with the three files as its standard streams; standard output
// opened for reading only when it is not to be writable. The standard stream numbered
// `missingStream` (0, 1 or 2), if any, gets no handle at all.
Process Start(const fs::path& dir, const std::vector<std::string>& args, const fs::path& in,
              const fs::path& out, const fs::path& err, bool writableOutput = true,
              int missingStream = -1) {
    std::wstring commandLine = CommandLine(args);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const auto open = [&](const fs::path& file, DWORD access, DWORD disposition) {
        return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = open(in, GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = writableOutput ? open(out, GENERIC_WRITE, CREATE_ALWAYS)
                                        : open(out, GENERIC_READ, OPEN_ALWAYS);
    startup.hStdError = open(err, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE* const handles[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    if (missingStream >= 0) {
        CloseHandle(*handles[missingStream]);
        *handles[missingStream] = nullptr;
    }
    PROCESS_INFORMATION process{};
    const bool started =
        CreateProcessW(testsupport::Utf8Path(args.front()).c_str(), commandLine.data(), nullptr,
                       nullptr, TRUE, 0, nullptr, dir.c_str(), &startup, &process);
    for (const HANDLE* handle : handles)
        if (*handle)
            CloseHandle(*handle);
    if (!started) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The exit status; -1 for a program that was not started.
int WaitExit(Process process) {
    if (!process)
        return -1;
    DWORD status = 0;
    WaitForSingleObject(process, INFINITE);
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return static_cast<int>(status);
}

// Ends the program at once, as the task manager does; it can do nothing more.
void KillNow(Process process) {
    TerminateProcess(process, 137);
}

int Spawn(const fs::path& dir, const std::vector<std::string>& args, const fs::path& in,
          const fs::path& out, const fs::path& err) {
    return WaitExit(Start(dir, args, in, out, err));
}

#else

// Starts the program in `dir` with the three files as its standard streams (standard input
// may also be a descriptor), after `prepare` has run in the child.
pid_t Start(const fs::path& dir, std::vector<std::string> args, const fs::path& in,
            const fs::path& out, const fs::path& err, int inFd = -1,
            const std::function<void()>& prepare = {}) {
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const auto redirect = [](const fs::path& file, int flags, int target) {
            const int fd = ::open(file.c_str(), flags, 0644);
            if (fd < 0 || ::dup2(fd, target) < 0)
                ::_exit(126);
            ::close(fd);
        };
        if (inFd >= 0) {
            if (::dup2(inFd, 0) < 0)
                ::_exit(126);
        } else {
            redirect(in, O_RDONLY, 0);
        }
        redirect(out, O_WRONLY | O_CREAT | O_TRUNC, 1);
        redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        if (prepare)
            prepare();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// The raw wait status.
int WaitStatus(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

using Process = pid_t;

// The exit status; -1 for a program that a signal ended.
int WaitExit(Process process) {
    const int status = WaitStatus(process);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KillNow(Process process) {
    ::kill(process, SIGKILL);
}

int Spawn(const fs::path& dir, std::vector<std::string> args, const fs::path& in,
          const fs::path& out, const fs::path& err) {
    return WaitExit(Start(dir, std::move(args), in, out, err));
}

#endif

// Runs vantrel-cli in `dir` with `input` on standard input; output goes through files so that
// no pipe can fill up. Standard output goes to `stdoutFile` instead when one is named, and is
// then not read back.
Outcome RunCli(const TempDir& dir, std::vector<std::string> args, const std::string& input = "",
               const std::optional<fs::path>& stdoutFile = std::nullopt) {
    const fs::path in = dir / ".stdin", err = dir / ".stderr";
    const fs::path out = stdoutFile.value_or(dir / ".stdout");
    WriteText(in, input);
    args.insert(args.begin(), VANTREL_CLI);
    Outcome outcome{Spawn(dir.Path(), args, in, out, err),
                    stdoutFile ? std::string() : ReadText(out), ReadText(err)};
    fs::remove(in);
    fs::remove(err);
    if (!stdoutFile)
        fs::remove(out);
    return outcome;
}

// vantrel-cli run with pipes for standard input and output, to see what it prints while its
// input stays open and what it does when its reader goes. Standard error goes to a file, or
// into the output pipe as with "2>&1".
class CliProcess {
public:
    // With outputClosed, standard output is a pipe that nobody reads from the start, as for
    // "| head" that has gone before the program writes.
    CliProcess(const TempDir& dir, std::vector<std::string> args, bool errorsToOutput = false,
               bool outputClosed = false);
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    ~CliProcess() { Wait(); }

    // False when the program no longer reads its input: it may have ended already.
    bool Write(const std::string& text);
    void CloseInput();
    void CloseOutput();
    // Standard output until it ends with `end`, or closes, or 20 s pass: a program that does
    // not hand on its output fails here instead of hanging the test.
    std::string ReadUntil(const std::string& end);
    // The exit status, once the program has ended; both pipes are closed first.
    int Wait();
    std::string Errors() const { return ReadText(err_); }
#ifdef _WIN32
    // Ctrl+C or Ctrl+Break, delivered as Windows delivers them: a thread started in the program
    // at the system's control routine. Returns once the program has handled it.
    void SendControl(DWORD event);
#endif

private:
    fs::path err_;
    int status_ = -1;
#ifdef _WIN32
    HANDLE in_ = nullptr, out_ = nullptr, process_ = nullptr;
#else
    int in_ = -1, out_ = -1;
    pid_t child_ = -1;
#endif
};

#ifdef _WIN32

CliProcess::CliProcess(const TempDir& dir, std::vector<std::string> args, bool errorsToOutput,
                       bool outputClosed)
    : err_(dir / ".stderr") {
    args.insert(args.begin(), VANTREL_CLI);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    CreatePipe(&childIn, &in_, &inherited, 0);
    CreatePipe(&out_, &childOut, &inherited, 0);
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    if (outputClosed)
        CloseOutput();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = errorsToOutput
                            ? childOut
                            : CreateFileW(err_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring commandLine = CommandLine(args);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(testsupport::Utf8Path(args.front()).c_str(), commandLine.data(), nullptr,
                       nullptr, TRUE, 0, nullptr, dir.Path().c_str(), &startup, &process)) {
        process_ = process.hProcess;
        CloseHandle(process.hThread);
    } else {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    }
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!errorsToOutput)
        CloseHandle(startup.hStdError);
}

bool CliProcess::Write(const std::string& text) {
    DWORD written = 0;
    return WriteFile(in_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

void CliProcess::CloseInput() {
    if (in_)
        CloseHandle(std::exchange(in_, nullptr));
}

void CliProcess::CloseOutput() {
    if (out_)
        CloseHandle(std::exchange(out_, nullptr));
}

std::string CliProcess::ReadUntil(const std::string& end) {
    std::string text;
    for (int waited = 0; !text.ends_with(end) && waited < 20000;) {
        DWORD available = 0;
        if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &available, nullptr))
            break;
        if (available == 0) {
            Sleep(10);
            waited += 10;
            continue;
        }
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!ReadFile(out_, chunk.data(), available, &got, nullptr))
            break;
        text.append(chunk, 0, got);
    }
    return text;
}

int CliProcess::Wait() {
    CloseInput();
    CloseOutput();
    if (process_)
        status_ = WaitExit(std::exchange(process_, nullptr));
    return status_;
}

void CliProcess::SendControl(DWORD event) {
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    ASSERT_NE(routine, nullptr);
    const HANDLE thread = CreateRemoteThread(
        process_, nullptr, 0, routine, reinterpret_cast<void*>(std::uintptr_t{event}), 0, nullptr);
    ASSERT_NE(thread, nullptr) << GetLastError();
    // Handled once the thread has ended, or the program with it.
    WaitForSingleObject(thread, 20000);
    CloseHandle(thread);
}

#else

CliProcess::CliProcess(const TempDir& dir, std::vector<std::string> args, bool errorsToOutput,
                       bool outputClosed)
    : err_(dir / ".stderr") {
    // A write to a program that has ended must fail here, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    args.insert(args.begin(), VANTREL_CLI);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    if (outputClosed)
        ::close(std::exchange(out[0], -1));
    child_ = ::fork();
    if (child_ == 0) {
        // The program gets the default action for SIGPIPE, as from a shell.
        std::signal(SIGPIPE, SIG_DFL);
        const int err = errorsToOutput ? ::dup(out[1])
                                       : ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(dir.Path().c_str()) != 0)
            ::_exit(126);
        for (const int fd : {in[0], in[1], out[0], out[1], err})
            ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
}

bool CliProcess::Write(const std::string& text) {
    return ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void CliProcess::CloseInput() {
    if (in_ >= 0)
        ::close(std::exchange(in_, -1));
}

void CliProcess::CloseOutput() {
    if (out_ >= 0)
        ::close(std::exchange(out_, -1));
}

std::string CliProcess::ReadUntil(const std::string& end) {
    std::string text;
    pollfd ready{out_, POLLIN, 0};
    while (!text.ends_with(end) && ::poll(&ready, 1, 20000) > 0) {
        char buffer[4096];
        const ssize_t got = ::read(out_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

int CliProcess::Wait() {
    CloseInput();
    CloseOutput();
    if (child_ > 0)
        status_ = WaitExit(std::exchange(child_, -1));
    return status_;
}

#endif

const std::string Header1 = "11 03 01 00 00 00";
const std::string Record = "00000000 0100A8C0 FE00A8C0 0D0A";
const Bytes OneRecordFile = HexBytes(Header1 + Record);

// What import says, last, about a result that holds addresses of loopback, private or link-local
// space: blocked, they cut users off their own network.
std::string OwnNetworkWarning(std::uint64_t addresses) {
    return "vantrel-cli: warning: the result holds " + std::to_string(addresses) +
           " loopback, private or link-local addresses (10.0.0.0/8, 127.0.0.0/8, 169.254.0.0/16, "
           "172.16.0.0/12, 192.168.0.0/16); to keep them out, add --except with those blocks\n";
}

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
const std::string SampleLine = "192.168.0.1-192.168.0.254";

// The sample line after enough leading spaces (which conversion skips) that, when the line
// starts at `offset`, its CR falls on the last byte of the first chunk and its LF on the next.
std::string LineEndingAcrossChunks(std::size_t offset) {
    return std::string(ChunkSize - 1 - offset - SampleLine.size(), ' ') + SampleLine + "\r\n";
}

std::string Repeat(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i)
        all += text;
    return all;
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

// A list of distinct ranges, each variant its own.
std::string NumberedList(std::size_t lines, int variant) {
    std::string list;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string address = std::to_string(variant) + "." + std::to_string(i >> 16) + "." +
                                    std::to_string((i >> 8) & 0xFF) + "." +
                                    std::to_string(i & 0xFF);
        list += address + "-" + address + "\n";
    }
    return list;
}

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
    WriteText(dir / "old.txt", NumberedList(1000, 10));
    ASSERT_EQ(RunCli(dir, {"build", "old.txt"}).status, 0);
    fs::remove(dir / "old.txt");
    const Bytes old = ReadBytes(dir / "iprange.ipr");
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
    WriteText(dir / "old.txt", NumberedList(1000, 10));
    ASSERT_EQ(RunCli(dir, {"build", "old.txt"}).status, 0);
    fs::remove(dir / "old.txt");
    const Bytes old = ReadBytes(dir / "iprange.ipr");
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

// What a merge, subtraction, intersection or count says, last, when an input failed.
const std::string NothingPrinted = "vantrel-cli: an input failed: no ranges printed\n";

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
// Runs a shell script in `dir` with the path of vantrel-cli as its $0.
Outcome RunShell(const TempDir& dir, const std::string& script) {
    const fs::path in = dir / ".stdin", out = dir / ".stdout", err = dir / ".stderr";
    WriteText(in, "");
    const int status = Spawn(dir.Path(), {"/bin/sh", "-c", script, VANTREL_CLI}, in, out, err);
    return {status, ReadText(out), ReadText(err)};
}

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
#endif

#ifndef _WIN32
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

TEST(CliNameTest, NonAsciiNamesAreTheFilesNames) {
    TempDir dir;
    WriteText(dir / "ранги.txt", "192.168.0.1-192.168.0.254\n");
    Outcome run = RunCli(dir, {"build", "-o", "файл.ipr", "ранги.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "файл.ipr"), OneRecordFile);
    run = RunCli(dir, {"dump", "файл.ipr"});
    EXPECT_EQ(run.out, "192.168.0.1-192.168.0.254\n");
    WriteText(dir / "ранги.txt", "1.2.3.4-5.6.7.x\n");
    run = RunCli(dir, {"check", "ранги.txt"});
    EXPECT_EQ(run.err, "vantrel-cli: ранги.txt:1: 'x' is not a valid integer value\n");
    run = RunCli(dir, {"build", "нет.txt"});
    EXPECT_EQ(run.err, "vantrel-cli: нет.txt: No such file or directory\n");
}

#ifdef _WIN32
// The same name after \\?\, which the file system takes as it is, for files by the names of
// devices ("nul.txt" is the null device to Windows 10 and Wine, a file to Windows 11).
fs::path Verbatim(const fs::path& file) {
    return L"\\\\?\\" + fs::absolute(file).native();
}

struct DeviceNameCase {
    const char* name;
    // "{dir}" stands for the test's folder, as a full path.
    std::vector<std::string> args;
    int status;
    std::string out;
    // What standard error starts with (a usage error goes on with the usage).
    std::string err;
    // iprange.ipr afterwards: the list's record when built, else the old empty list.
    bool built;
    // Whether a file aux.ipr holds the list's record afterwards (never the serial port's name).
    bool auxFile = false;

    friend void PrintTo(const DeviceNameCase& row, std::ostream* os) { *os << row.name; }
};

class CliDeviceNameTest : public testing::TestWithParam<DeviceNameCase> {};

// A name that the system takes for a device is never a file of a pattern's, and as a name of an
// input or an output it is refused with the device it stands for, before anything is read or
// written; CON and NUL alone stay outputs written in place. Patterns match quoted or not, and
// several where one file is allowed are named with their count.
TEST_P(CliDeviceNameTest, IsRefusedOrSkippedAndPatternsSayWhatTheyMatched) {
    const auto& c = GetParam();
    TempDir dir;
    const std::string list = "192.168.0.1-192.168.0.254\n";
    for (const char* name : {"list.txt", "one.txt", "two.txt"})
        WriteText(dir / name, list);
    fs::create_directory(dir / "sub dir");
    WriteText(dir / "sub dir" / "a.txt", "1.1.1.1\n");
    WriteText(dir / "sub dir" / "b.txt", "2.2.2.2\n");
    const std::vector<fs::path> devices = {
        dir / "nul.txt", dir / "aux.txt", dir / "sub dir" / "aux.txt", dir / "sub dir" / "con.txt"};
    for (const fs::path& file : devices)
        WriteText(Verbatim(file), list);
    const Bytes old = HexBytes("11 03 00 00 00 00");
    WriteBytes(dir / "iprange.ipr", old);
    const auto withFolder = [folder = fs::absolute(dir.Path()).string()](std::string text) {
        if (const std::size_t at = text.find("{dir}"); at != std::string::npos)
            text.replace(at, 5, folder);
        return text;
    };
    std::vector<std::string> args;
    std::ranges::transform(c.args, std::back_inserter(args), withFolder);
    const Outcome run = RunCli(dir, args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    const std::string err = withFolder(c.err);
    EXPECT_EQ(run.err.substr(0, err.size()), err) << run.err;
    EXPECT_EQ(ReadBytes(dir / "iprange.ipr"), c.built ? OneRecordFile : old);
    if (c.auxFile)
        EXPECT_EQ(ReadBytes(Verbatim(dir / "aux.ipr")), OneRecordFile);
    else
        EXPECT_FALSE(fs::exists(Verbatim(dir / "aux.ipr")));
    fs::remove(Verbatim(dir / "aux.ipr"));
    for (const fs::path& file : devices)
        EXPECT_TRUE(fs::remove(Verbatim(file)));
}

const std::string ReadsAFile =
    ", not a file (\\\\?\\ before the full path names a file; - reads standard input)\n";
const std::string WritesAFile =
    ", not a file (\\\\?\\ before the full path names a file; CON and NUL alone are written in "
    "place)\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CliDeviceNameTest,
    testing::Values(
        DeviceNameCase{"InputNamingTheNullDevice",
                       {"build", "nul.txt"},
                       1,
                       "",
                       "vantrel-cli: nul.txt: names the device \\\\.\\nul" + ReadsAFile,
                       false},
        DeviceNameCase{"InputNamingTheConsole",
                       {"check", "CON"},
                       1,
                       "",
                       "vantrel-cli: CON: names the device \\\\.\\CON" + ReadsAFile,
                       false},
        DeviceNameCase{"InputInAFolderNamingASerialPort",
                       {"import", "list.txt", "{dir}\\sub dir\\aux.txt"},
                       1,
                       "",
                       "vantrel-cli: {dir}\\sub dir\\aux.txt: names the device \\\\.\\aux",
                       false},
        DeviceNameCase{"FullPathAfterTheLongPathPrefixIsTheFile",
                       {"build", "\\\\?\\{dir}\\nul.txt"},
                       0,
                       "",
                       "",
                       true},
        DeviceNameCase{"OutputNamingASerialPort",
                       {"build", "-o", "aux.ipr", "list.txt"},
                       1,
                       "",
                       "vantrel-cli: aux.ipr: names the device \\\\.\\aux" + WritesAFile,
                       false},
        DeviceNameCase{"OutputAfterTheLongPathPrefixIsAFile",
                       {"build", "-o", "\\\\?\\{dir}\\aux.ipr", "list.txt"},
                       0,
                       "",
                       "",
                       false,
                       true},
        DeviceNameCase{"OutputNamingTheNullDeviceInAFolder",
                       {"build", "--output=.\\NUL", "list.txt"},
                       1,
                       "",
                       "vantrel-cli: .\\NUL: names the device \\\\.\\NUL" + WritesAFile,
                       false},
        DeviceNameCase{
            "OutputNulAloneIsWrittenInPlace", {"build", "-o", "nul", "list.txt"}, 0, "", "", false},
        DeviceNameCase{"PatternNeverMatchesDevices",
                       {"import", "sub dir\\*.txt"},
                       0,
                       "1.1.1.1-1.1.1.1\n2.2.2.2-2.2.2.2\n",
                       "",
                       false},
        DeviceNameCase{"PatternAfterTheLongPathPrefixIsAName",
                       {"import", "\\\\?\\{dir}\\sub dir\\*.txt"},
                       1,
                       "",
                       "vantrel-cli: \\\\?\\{dir}\\sub dir\\*.txt: No such file or directory\n",
                       false},
        DeviceNameCase{"SeveralMatchesForOneInput",
                       {"build", "*.txt"},
                       2,
                       "",
                       "vantrel-cli: '*.txt' matches 3 files, where one file is allowed\nusage: ",
                       false},
        DeviceNameCase{"SeveralMatchesForOneOperandOfTwo",
                       {"diff", "*.txt", "list.txt"},
                       2,
                       "",
                       "vantrel-cli: '*.txt' matches 3 files, where one file is allowed\nusage: ",
                       false}),
    testsupport::RowName{});
#endif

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
         {"import [--merge] [--except LIST]... [--common] [--cidr]", "--merge", "--common",
          "--cidr", "--count", "diff [--cidr] [--count] OLD NEW", "--except LIST",
          "find [-f FILE] [-a FILE]... [--found] [ADDRESS]...", "--file FILE", "--addresses FILE",
          "examples:\n  vantrel-cli import --merge -o iprange.ipr iprange.ipr new.txt.gz\n"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// A line of 80 characters or more wraps in an 80-column terminal or console, often mid-word.
TEST(CliHelpTest, FitsEightyColumns) {
    TempDir dir;
    const Outcome run = RunCli(dir, {"--help"});
    ASSERT_EQ(run.status, 0);
    for (const std::string_view line : rangefile::SplitLines(run.out))
        EXPECT_LE(line.size(), 79u) << line;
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

// The set operations at work: what lists share, how much they hold, in the blocks firewalls take.
TEST(CliImportTest, CommonCountAndCidr) {
    TempDir dir;
    WriteBytes(dir / "a", ToBytes("1.0.0.0-1.0.0.10\n2.0.0.0/24\n255.255.255.255\n"));
    WriteBytes(dir / "b.gz", Gzip(ToBytes("1.0.0.5-1.0.0.20\n2.0.0.128/25\n255.255.255.255\n")));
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
    WriteBytes(dir / "a", ToBytes("1.0.0.0-1.0.0.10\n2.0.0.0/24\n255.255.255.255\n"));
    WriteBytes(dir / "b.gz", Gzip(ToBytes("1.0.0.5-1.0.0.20\n2.0.0.128/25\n255.255.255.255\n")));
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

TEST(CliDiffTest, PrintsWhatChangedWithItsDirectionAndDiffsStatus) {
    TempDir dir;
    WriteBytes(dir / "old", ToBytes("1.0.0.0-1.0.0.10\n2.0.0.0/24\n255.255.255.255\n"));
    WriteBytes(dir / "new", ToBytes("1.0.0.5-1.0.0.20\n0.0.0.0\n2.0.0.0/24\n"));
    WriteBytes(dir / "cut.ipr", HexBytes("11 03 01 00 00 00 00 00"));
    Outcome run = RunCli(dir, {"diff", "old", "new"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "+0.0.0.0-0.0.0.0\n-1.0.0.0-1.0.0.4\n+1.0.0.11-1.0.0.20\n"
                       "-255.255.255.255-255.255.255.255\n");
    run = RunCli(dir, {"diff", "--count", "old", "new"});
    EXPECT_EQ(run.out, "-2 6\n+2 11\n");
    run = RunCli(dir, {"diff", "--cidr", "old", "new"});
    EXPECT_EQ(run.out, "+0.0.0.0\n-1.0.0.0/30\n-1.0.0.4\n+1.0.0.11\n+1.0.0.12/30\n"
                       "+1.0.0.16/30\n+1.0.0.20\n-255.255.255.255\n");
    run = RunCli(dir, {"diff", "old", "-"}, "255.255.255.255\n1.0.0.0/28\n1.0.0.0-1.0.0.4\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "+1.0.0.11-1.0.0.15\n-2.0.0.0-2.0.0.255\n");
    run = RunCli(dir, {"diff", "old", "old"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    run = RunCli(dir, {"diff", "old", "cut.ipr"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "vantrel-cli: cut.ipr: offset 6: file ends inside record 1 (2 of 14 bytes)\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"diff", "old"},
                                                 {"diff", "-", "-"},
                                                 {"diff", "--except", "old", "old", "new"}}) {
        run = RunCli(dir, args);
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_EQ(run.out, "");
    }
}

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
    ASSERT_EQ(RunCli(dir, {"build"}, "1.1.1.1-1.1.1.1\n").status, 0);
    run = RunCli(dir, {"find", "1.1.1.1", "1.1.1.2", "--file=iprange.ipr"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "1.1.1.1: record 1: 1.1.1.1-1.1.1.1\n1.1.1.2: not found\n");
}

struct FindFailureCase {
    const char* name;
    std::vector<std::string> args;
    Bytes file; // iprange.ipr, when not empty
    int status;
    std::string err;

    friend void PrintTo(const FindFailureCase& row, std::ostream* os) { *os << row.name; }
};

class CliFindFailureTest : public testing::TestWithParam<FindFailureCase> {};

TEST_P(CliFindFailureTest, IsReported) {
    TempDir dir;
    if (!GetParam().file.empty())
        WriteBytes(dir / "iprange.ipr", GetParam().file);
    const Outcome run = RunCli(dir, GetParam().args);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), GetParam().err);
}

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
    std::vector<std::string> addresses;
    int status;
    std::string out;
    std::string err;

    friend void PrintTo(const FindPathCase& row, std::ostream* os) { *os << row.name; }
};

class CliFindPathTest : public testing::TestWithParam<FindPathCase> {};

TEST_P(CliFindPathTest, OperandsAloneAnsweredAsBesideAList) {
    TempDir dir;
    WriteBytes(dir / "iprange.ipr", GetParam().file);
    WriteText(dir / "empty.txt", "");
    std::vector<std::string> alone{"find"};
    alone.insert(alone.end(), GetParam().addresses.begin(), GetParam().addresses.end());
    std::vector<std::string> withList{"find", "-a", "empty.txt"};
    withList.insert(withList.end(), GetParam().addresses.begin(), GetParam().addresses.end());
    for (const std::vector<std::string>& args : {alone, withList}) {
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
    std::string input;
    int status;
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
    EXPECT_EQ(process.ReadUntil("'bad'\n"),
              "10.0.0.2 # two\nvantrel-cli: <stdin>:5: not an IPv4 address: 'bad'\n");
    process.CloseInput();
    EXPECT_EQ(process.ReadUntil("\n"), "");
    EXPECT_EQ(process.Wait(), 1);
}

// The same two lines in the encodings and line ends that editors save.
struct EncodingCase {
    const char* name;
    std::string bytes;

    friend void PrintTo(const EncodingCase& row, std::ostream* os) { *os << row.name; }
};

const std::string SecondLine = "10.0.0.1-10.0.0.9";

class CliEncodingTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(CliEncodingTest, BuildCheckAndImportReadTheSameLines) {
    TempDir dir;
    WriteText(dir / "list.txt", GetParam().bytes);
    const Outcome checked = RunCli(dir, {"check", "list.txt"});
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(checked.out, "list.txt: 2 lines, 0 failed, 0 with warnings\n");
    const Outcome built = RunCli(dir, {"build", "list.txt"});
    EXPECT_EQ(built.status, 0) << built.err;
    const std::string expected = SampleLine + "\n" + SecondLine + "\n";
    EXPECT_EQ(RunCli(dir, {"dump"}).out, expected);
    const Outcome imported = RunCli(dir, {"import", "list.txt"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliEncodingTest,
    testing::Values(
        EncodingCase{"Utf8WithBom", "\xEF\xBB\xBF" + SampleLine + "\r\n" + SecondLine + "\r\n"},
        EncodingCase{
            "Utf16LittleEndianWithBom",
            testsupport::Utf16Bytes(u"192.168.0.1-192.168.0.254\r\n10.0.0.1-10.0.0.9\r\n", true)},
        EncodingCase{
            "Utf16BigEndianWithBom",
            testsupport::Utf16Bytes(u"192.168.0.1-192.168.0.254\n10.0.0.1-10.0.0.9", false)},
        EncodingCase{"CrAlone", SampleLine + "\r" + SecondLine + "\r"},
        EncodingCase{"MixedLineEnds", SampleLine + "\r" + SecondLine + "\r\n"}),
    testsupport::RowName{});

struct BinaryCase {
    const char* name;
    std::vector<std::string> args;
    std::string bytes;
    std::string out;
    std::string err;

    friend void PrintTo(const BinaryCase& row, std::ostream* os) { *os << row.name; }
};

class CliBinaryTest : public testing::TestWithParam<BinaryCase> {};

// Reported once, with the place of the NUL, after every line before it has been handled.
TEST_P(CliBinaryTest, IsReportedOnceAsBinary) {
    TempDir dir;
    WriteText(dir / "list.txt", GetParam().bytes);
    const Outcome run = RunCli(dir, GetParam().args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: list.txt:" + GetParam().err);
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_FALSE(fs::exists(dir / "iprange.ipr"));
}

const std::string Utf16WithoutBom = testsupport::Utf16Bytes(u"1.2.3.4-5.6.7.8\r\n", true).substr(2);

// 10,000 lines, past the reader's first chunk, then a NUL.
const std::string ManyLines = Repeat(SampleLine + "\n", 10000);

INSTANTIATE_TEST_SUITE_P(
    Table, CliBinaryTest,
    testing::Values(
        BinaryCase{"BuildNulBytes",
                   {"build", "list.txt"},
                   SampleLine + "\n" + std::string(9, '\0'),
                   "",
                   "2: binary input: NUL byte at offset 26\n"},
        BinaryCase{"CheckNulBytes",
                   {"check", "list.txt"},
                   std::string(1000, '\0'),
                   "",
                   "1: binary input: NUL byte at offset 0\n"},
        BinaryCase{
            "CheckUtf16WithoutBom",
            {"check", "list.txt"},
            Utf16WithoutBom,
            "",
            "1: binary input: NUL byte at offset 1 (text in UTF-16 needs a byte order mark)\n"},
        BinaryCase{
            "ImportUtf16WithoutBom",
            {"import", "list.txt"},
            Utf16WithoutBom,
            "",
            "1: binary input: NUL byte at offset 1 (text in UTF-16 needs a byte order mark)\n"},
        BinaryCase{"ImportNulLate",
                   {"import", "list.txt"},
                   ManyLines + std::string("1.2.3.4\0\n", 9),
                   ManyLines,
                   "10001: binary input: NUL byte at offset 260007\n" + OwnNetworkWarning(254)},
        BinaryCase{"ImportMergeNulLate",
                   {"import", "--merge", "list.txt"},
                   ManyLines + "1.2.3.4\r\n1.2.3.5\r" + std::string("1.2.3.4\0\n", 9),
                   "",
                   "10003: binary input: NUL byte at offset 260024\n" + NothingPrinted},
        BinaryCase{"CheckUtf32WithItsMark",
                   {"check", "list.txt"},
                   std::string("\xFF\xFE\0\0"
                               "1\0\0\0",
                               8),
                   "",
                   "1: binary input: NUL byte at offset 2\n"}),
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

TEST(CliLineLengthTest, LimitHoldsAtItsExactLength) {
    TempDir dir;
    const std::string longest =
        std::string(rangefile::MaxLineLength - SampleLine.size(), ' ') + SampleLine;
    Outcome run = RunCli(dir, {"check"}, longest + "\n" + longest);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "<stdin>: 2 lines, 0 failed, 0 with warnings\n");
    run = RunCli(dir, {"check"}, SampleLine + "\n " + longest + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: <stdin>:2: line longer than 1048576 bytes\n");
    EXPECT_EQ(run.out, "");
}

TEST(CliMessageTest, QuotedInputIsEscapedAndCut) {
    TempDir dir;
    Outcome run = RunCli(dir, {"import"},
                         "\xEF\xBB\xBF\xEF\xBB\xBF"
                         "1.2.3.4\n"
                         "\x1B]0;owned\x07\t\x1B[2J\n"
                         "9.9.9.9-1.1.1.1 \xFF\n");
    EXPECT_EQ(run.err, "vantrel-cli: <stdin>:1: not an IPv4 address, range or CIDR block: "
                       "'\\xEF\\xBB\\xBF1.2.3.4'\n"
                       "vantrel-cli: <stdin>:2: not an IPv4 address, range or CIDR block: "
                       "'\\x1B]0;owned\\x07\\t\\x1B[2J'\n"
                       "vantrel-cli: <stdin>:3: not an IPv4 address, range or CIDR block: "
                       "'9.9.9.9-1.1.1.1 \\xFF'\n");
    run = RunCli(dir, {"build"}, "1.2.3.4-5.6.7." + std::string(2 << 20, '9') + "\x1B\n");
    EXPECT_EQ(run.err, "vantrel-cli: <stdin>:1: line longer than 1048576 bytes\n");
    run = RunCli(dir, {"check"}, "1.2.3.4-5.6.7.\x1B" + std::string(100, '9') + "\n");
    EXPECT_EQ(run.err, "vantrel-cli: <stdin>:1: '\\x1B" + std::string(63, '9') +
                           "\\...' is not a valid integer value\n");
}

TEST(CliMessageTest, NamesAreEscaped) {
    TempDir dir;
    const Outcome run = RunCli(dir, {"check", "a\x1B[2Jb.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("vantrel-cli: a\\x1B[2Jb.txt: ")) << run.err;
    // An empty name would leave nothing between the colons.
    for (const char* command : {"check", "import"}) {
        const Outcome empty = RunCli(dir, {command, ""});
        EXPECT_EQ(empty.status, 1);
        EXPECT_TRUE(empty.err.starts_with("vantrel-cli: '': ")) << empty.err;
    }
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

// find -a, IPv6 wherever lists are read, and gzip-compressed range files for dump and find.

// find -a on a list that stays open, as "tail -f access.log | vantrel-cli find -a -": a line past
// the limit, a line holding a NUL byte, NUL bytes past the limit, invalid UTF-8 and other binary
// bytes are each reported with their line, and the address after each is still answered as it
// arrives.
TEST(CliFindTest, ListThatStaysOpenGoesOnPastEveryBadLine) {
    TempDir dir;
    ASSERT_EQ(RunCli(dir, {"build"}, "10.0.0.0-10.0.0.255\n").status, 0);
    CliProcess process(dir, {"find", "-a", "-"});
    const std::string answer = ": record 1: 10.0.0.0-10.0.0.255\n";
    ASSERT_TRUE(process.Write("10.0.0.1\n"));
    EXPECT_EQ(process.ReadUntil("\n"), "10.0.0.1" + answer);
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

// Every form of IPv6 is skipped and counted wherever lists are read (import, an allow-list,
// diff, find -a), never a bad line; an IPv4-mapped address is the IPv4 address itself.
TEST(CliIPv6Test, EveryFormIsSkippedWhereverListsAreRead) {
    TempDir dir;
    const std::string ipv6 = "Office v6:2001:db8::-2001:db8::ffff\n"
                             "fe80::1%eth0\n"
                             "[::1]\n"
                             "[2001:db8::]/32\n"
                             "2001:db8::1:1.2.3.4-1.2.3.9\n"
                             "1:2:3:4:5:6:1.2.3.4-1.2.3.5\n";
    const std::string skipped = ": 6 IPv6 entries skipped (the range file holds IPv4 only)\n";
    WriteText(dir / "allow.txt",
              ipv6 + "::ffff:198.51.100.7\n::ffff:198.51.100.10 - ::ffff:198.51.100.19\n");
    Outcome run = RunCli(dir, {"import", "allow.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "198.51.100.7-198.51.100.7\n198.51.100.10-198.51.100.19\n");
    EXPECT_EQ(run.err, "vantrel-cli: allow.txt" + skipped);

    run = RunCli(dir, {"import", "--except", "allow.txt", "-"}, "198.51.100.0-198.51.100.20\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "198.51.100.0-198.51.100.6\n198.51.100.8-198.51.100.9\n"
                       "198.51.100.20-198.51.100.20\n");
    EXPECT_EQ(run.err, "vantrel-cli: allow.txt" + skipped);

    run = RunCli(dir, {"diff", "allow.txt", "-"},
                 "198.51.100.10/31\n198.51.100.7\n"
                 "198.51.100.12-198.51.100.19\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vantrel-cli: allow.txt" + skipped);

    ASSERT_EQ(RunCli(dir, {"build"}, "198.51.100.0-198.51.100.9\n").status, 0);
    WriteText(dir / "log.txt", ipv6 + "::ffff:198.51.100.7\n[::FFFF:198.51.100.9]\n");
    run = RunCli(dir, {"find", "-a", "log.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "::ffff:198.51.100.7: record 1: 198.51.100.0-198.51.100.9\n"
                       "[::FFFF:198.51.100.9]: record 1: 198.51.100.0-198.51.100.9\n");
    EXPECT_EQ(run.err, "vantrel-cli: log.txt" + skipped);
}

// A gzip-compressed range file, as import reads it: dump prints its ranges and find answers from
// it. Its size is known only at its end, so a size or count that does not fit is told there,
// after the ranges, at an offset in the decompressed bytes; broken or cut gzip data at one in
// the file's own bytes.
struct GzipRangeFileCase {
    const char* name;
    Bytes file; // list.ipr.gz
    std::string dumped;
    std::string found; // find's answer for 192.168.0.1
    std::string err;

    friend void PrintTo(const GzipRangeFileCase& row, std::ostream* os) { *os << row.name; }
};

class CliGzipRangeFileTest : public testing::TestWithParam<GzipRangeFileCase> {};

TEST_P(CliGzipRangeFileTest, IsReadAsImportReadsIt) {
    TempDir dir;
    WriteBytes(dir / "list.ipr.gz", GetParam().file);
    const int status = GetParam().err.empty() ? 0 : 1;
    const std::string err =
        GetParam().err.empty() ? "" : "vantrel-cli: list.ipr.gz" + GetParam().err + "\n";
    Outcome run = RunCli(dir, {"dump", "list.ipr.gz"});
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.out, GetParam().dumped);
    EXPECT_EQ(run.err, err);
    const Bytes file = GetParam().file;
    run = RunCli(dir, {"dump", "-"}, std::string(file.begin(), file.end()));
    EXPECT_EQ(run.out, GetParam().dumped);
    EXPECT_EQ(run.err,
              GetParam().err.empty() ? "" : "vantrel-cli: <stdin>" + GetParam().err + "\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"find", "-f", "list.ipr.gz", "192.168.0.1"},
          std::vector<std::string>{"find", "-f", "list.ipr.gz", "-a", "-"}}) {
        run = RunCli(dir, args, "192.168.0.1\n");
        EXPECT_EQ(run.status, GetParam().found.ends_with("not found\n") ? 1 : status)
            << args.back();
        EXPECT_EQ(run.out, GetParam().found) << args.back();
        EXPECT_EQ(run.err, err) << args.back();
    }
}

const Bytes TwoRecordFile =
    HexBytes("11 03 02 00 00 00" + Record + "00000000 04030201 09030201 0D0A");
const std::string TwoRecordsDumped = "192.168.0.1-192.168.0.254\n1.2.3.4-1.2.3.9\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CliGzipRangeFileTest,
    testing::Values(
        GzipRangeFileCase{"Whole", Gzip(TwoRecordFile), TwoRecordsDumped,
                          "192.168.0.1: record 1: 192.168.0.1-192.168.0.254\n", ""},
        GzipRangeFileCase{
            "TwoMembers",
            [] {
                Bytes file = Gzip(CutTo(TwoRecordFile, 10));
                const Bytes rest = Gzip(Bytes(TwoRecordFile.begin() + 10, TwoRecordFile.end()));
                file.insert(file.end(), rest.begin(), rest.end());
                return file;
            }(),
            TwoRecordsDumped, "192.168.0.1: record 1: 192.168.0.1-192.168.0.254\n", ""},
        GzipRangeFileCase{"Empty", Gzip(HexBytes("11 03 00 00 00 00")), "",
                          "192.168.0.1: not found\n", ""},
        GzipRangeFileCase{"CountByteLate", Gzip(HexBytes("11 03 05 00 00 00" + Record)),
                          "192.168.0.1-192.168.0.254\n", "",
                          ": decompressed: offset 2: count byte is 0x05, expected 0x01"},
        GzipRangeFileCase{"BytesAfterTheLastRecord",
                          Gzip(HexBytes("11 03 02 00 00 00" + Record + Record + "0D 0A")),
                          "192.168.0.1-192.168.0.254\n192.168.0.1-192.168.0.254\n", "",
                          ": decompressed: offset 34: 2 bytes after the last record"},
        GzipRangeFileCase{
            "RecordByte",
            Gzip(HexBytes("11 03 02 00 00 00" + Record + "00000000 0100A8C0 FE00A8C0 0D0B")),
            "192.168.0.1-192.168.0.254\n", "",
            ": decompressed: offset 33: record byte is 0x0B, expected 0x0A"},
        GzipRangeFileCase{"Text", Gzip(ToBytes("192.168.0.1-192.168.0.254\n")), "", "",
                          ": decompressed: offset 0: header byte is 0x31, expected 0x11"},
        GzipRangeFileCase{"CutShort", CutTo(Gzip(TwoRecordFile), Gzip(TwoRecordFile).size() - 4),
                          TwoRecordsDumped, "",
                          ": offset " + std::to_string(Gzip(TwoRecordFile).size() - 4) +
                              ": gzip data cut short"}),
    testsupport::RowName{});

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

const std::string EmptyInputRefusal =
    "vantrel-cli: <stdin>: no lines; iprange.ipr is kept (--allow-empty writes an empty list)\n";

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

class CliBuildFullDiskTest : public testsupport::FullDisk {};

TEST_F(CliBuildFullDiskTest, FullDiskGivesTheSystemCodeAndLeavesNothing) {
    TempDir dir;
    const std::string output = testsupport::Utf8String(scratch / "iprange.ipr");
    const Outcome run = RunCli(dir, {"build", "-o", output}, "1.2.3.4-5.6.7.8\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vantrel-cli: " + output + ": I/O error 112\n");
    EXPECT_EQ(testsupport::Entries(scratch), std::vector<std::string>{"filler"});
}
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

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string errStart;

    friend void PrintTo(const UsageCase& row, std::ostream* os) { *os << row.name; }
};

class CliUsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(CliUsageTest, ExitsWithTheConventionalStatus) {
    TempDir dir;
    const Outcome run = RunCli(dir, GetParam().args);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.err.substr(0, GetParam().errStart.size()), GetParam().errStart) << run.err;
    if (GetParam().status == 2) {
        EXPECT_NE(run.err.find("usage: vantrel-cli build"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliUsageTest,
    testing::Values(
        UsageCase{"NoCommand", {}, 2, "vantrel-cli: missing command"},
        UsageCase{"UnknownCommand", {"make"}, 2, "vantrel-cli: unknown command 'make'"},
        UsageCase{"UnknownOption", {"build", "-x"}, 2, "vantrel-cli: unknown option '-x'"},
        UsageCase{
            "OutputWithoutName", {"build", "-o"}, 2, "vantrel-cli: option '-o' needs a file name"},
        UsageCase{"OutputEmpty",
                  {"build", "-o", "", "list.txt"},
                  2,
                  "vantrel-cli: option '-o' needs a file name"},
        UsageCase{"OutputEqualsEmpty",
                  {"build", "--output=", "list.txt"},
                  2,
                  "vantrel-cli: option '--output' needs a file name"},
        UsageCase{"FileEmpty",
                  {"find", "-f", "", "1.2.3.4"},
                  2,
                  "vantrel-cli: option '-f' needs a file name"},
        UsageCase{"OutputOnlyForBuild", {"dump", "-o", "x"}, 2, "vantrel-cli: unknown option '-o'"},
        UsageCase{"TwoInputs", {"check", "a", "b"}, 2, "vantrel-cli: too many operands"},
        UsageCase{
            "MergeOnlyForImport", {"build", "--merge"}, 2, "vantrel-cli: unknown option '--merge'"},
        UsageCase{"ImportUnknownOption", {"import", "-m"}, 2, "vantrel-cli: unknown option '-m'"},
        UsageCase{"ImportStdinTwice",
                  {"import", "--except", "-", "-"},
                  2,
                  "vantrel-cli: standard input ('-') given more than once"},
        UsageCase{"ExceptStdinAndNoInput",
                  {"import", "--except", "-"},
                  2,
                  "vantrel-cli: standard input ('-') given more than once: it is also the input "
                  "when no INPUT is named"},
        UsageCase{"ExceptWithoutName",
                  {"import", "--except"},
                  2,
                  "vantrel-cli: option '--except' needs a file name"},
        UsageCase{"FileOnlyForFind", {"dump", "-f", "x"}, 2, "vantrel-cli: unknown option '-f'"},
        UsageCase{"Help", {"--help"}, 0, ""}, UsageCase{"HelpAfterCommand", {"build", "-h"}, 0, ""},
        UsageCase{"Version", {"--version"}, 0, ""}),
    testsupport::RowName{});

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
