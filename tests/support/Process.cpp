// Starting other programs for the tests and talking to them: fork and exec on Linux,
// CreateProcessW on Windows, with files or pipes for the standard streams.
#include "Process.h"

#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include "rangefile/Utf16.h"

#include <cstdint>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport {

namespace fs = std::filesystem;

#ifdef _WIN32

// Quotes an argument so that the child's command line parser gives it back unchanged:
// backslashes count only before a quote.
std::wstring QuoteArgument(const std::wstring& argument) {
    // An argument with no space, tab, newline, vertical tab or quote is passed as it is. An empty
    // argument is still quoted, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    // Counts the backslashes not yet written; the next character decides whether they are doubled.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, the pending backslashes are doubled and one more escapes the quote: a\"b
        // has one pending backslash, so 2*1+1 = 3 backslashes come before the quote. Before any
        // other character, the run is written unchanged.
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

Process StartCommandLine(std::wstring commandLine, const fs::path& dir, STARTUPINFOW startup) {
    // startup is taken by value, so its size field can be set here without touching the caller's
    // copy.
    startup.cb = sizeof startup;
    // CreateProcessW's inherit flag follows STARTF_USESTDHANDLES, so a start without standard
    // handles inherits nothing.
    const bool inherit = (startup.dwFlags & STARTF_USESTDHANDLES) != 0;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inherit, 0, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &startup, &process)) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return nullptr;
    }
    // Only the process handle is kept. The caller releases it through WaitExit.
    CloseHandle(process.hThread);
    return process.hProcess;
}

Process Start(const fs::path& dir, const std::vector<std::string>& args, const fs::path& in,
              const fs::path& out, const fs::path& err, bool writableOutput, int missingStream) {
    // The files are opened as inheritable handles so the child can take them as its standard
    // streams. Standard input must already exist, while output and error are created or truncated.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const auto open = [&](const fs::path& file, DWORD access, DWORD disposition) {
        return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW startup{};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = open(in, GENERIC_READ, OPEN_EXISTING);
    // When output is not to be writable, the file is opened read-only and kept if it exists, so
    // the child's writes to it fail.
    startup.hStdOutput = writableOutput ? open(out, GENERIC_WRITE, CREATE_ALWAYS)
                                        : open(out, GENERIC_READ, OPEN_ALWAYS);
    startup.hStdError = open(err, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE* const handles[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    // missingStream indexes handles as 0 input, 1 output and 2 error. That handle is closed and
    // set to null so that the child gets none.
    if (missingStream >= 0) {
        CloseHandle(*handles[missingStream]);
        *handles[missingStream] = nullptr;
    }
    const Process process = StartCommandLine(CommandLine(args), dir, startup);
    // The child has its own inherited copies by now, so the parent's copies are closed. The null
    // one left by missingStream is skipped.
    for (const HANDLE* handle : handles)
        if (*handle)
            CloseHandle(*handle);
    return process;
}

// Waits without limit, reads the exit code and closes the handle, so each Process can be waited
// for only once. A null handle from a failed start gives -1.
int WaitExit(Process process) {
    if (!process)
        return -1;
    DWORD status = 0;
    WaitForSingleObject(process, INFINITE);
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return static_cast<int>(status);
}

void KillNow(Process process) {
    // The process ends with exit code 137. The handle stays open for WaitExit.
    TerminateProcess(process, 137);
}

#else

Process Start(const fs::path& dir, std::vector<std::string> args, const fs::path& in,
              const fs::path& out, const fs::path& err, int inFd,
              const std::function<void()>& prepare) {
    // argv points into the strings of args, which is why args is taken by copy; it lives until
    // execv.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    // Only the child takes this branch. Exit status 126 marks a failed redirection or chdir and
    // 127 a failed execv.
    if (child == 0) {
        const auto redirect = [](const fs::path& file, int flags, int target) {
            const int fd = ::open(file.c_str(), flags, 0644);
            if (fd < 0 || ::dup2(fd, target) < 0)
                ::_exit(126);
            ::close(fd);
        };
        // A given descriptor is duplicated onto 0 in place of opening the input file.
        if (inFd >= 0) {
            if (::dup2(inFd, 0) < 0)
                ::_exit(126);
        } else {
            redirect(in, O_RDONLY, 0);
        }
        // Output and error files are created or truncated with mode 0644.
        redirect(out, O_WRONLY | O_CREAT | O_TRUNC, 1);
        redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        // prepare runs after the redirections and chdir, just before execv, so it sees the child's
        // final descriptors and folder.
        if (prepare)
            prepare();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

int WaitStatus(Process child) {
    int status = 0;
    // Retries waitpid only when a signal interrupted it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

int WaitExit(Process process) {
    const int status = WaitStatus(process);
    // A program ended by a signal gives -1; otherwise the result is its exit code from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KillNow(Process process) {
    ::kill(process, SIGKILL);
}

#endif

int Spawn(const fs::path& dir, const std::vector<std::string>& args, const fs::path& in,
          const fs::path& out, const fs::path& err) {
    // On Windows, a program that could not be started gives -1 here.
    return WaitExit(Start(dir, args, in, out, err));
}

#ifdef _WIN32

PipedProcess::PipedProcess(const TempDir& dir, std::vector<std::string> args, bool errorsToOutput,
                           bool outputClosed)
    : err_(dir / ".stderr") {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    // In each pipe, the child's end stays inheritable while the test's ends in_ and out_ are made
    // non-inheritable. If the child held a copy of in_, closing it here would never end the
    // child's input.
    HANDLE childIn = nullptr, childOut = nullptr;
    CreatePipe(&childIn, &in_, &inherited, 0);
    CreatePipe(&out_, &childOut, &inherited, 0);
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    // Closing the read end before the start leaves the child's output pipe with no reader at all.
    if (outputClosed)
        CloseOutput();
    STARTUPINFOW startup{};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    // With errorsToOutput, one handle serves as both standard output and standard error.
    startup.hStdError = errorsToOutput
                            ? childOut
                            : CreateFileW(err_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    process_ = StartCommandLine(CommandLine(args), dir.Path(), startup);
    // The parent's copies of the child's ends are closed. Otherwise the output pipe would stay
    // open after the child ends, and ReadUntil would never see it close.
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!errorsToOutput)
        CloseHandle(startup.hStdError);
}

bool PipedProcess::Write(const std::string& text) {
    DWORD written = 0;
    // A short write counts as failure.
    return WriteFile(in_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

void PipedProcess::CloseInput() {
    // exchange leaves null behind, so repeated calls, Wait and the destructor close each handle
    // only once.
    if (in_)
        CloseHandle(std::exchange(in_, nullptr));
}

void PipedProcess::CloseOutput() {
    if (out_)
        CloseHandle(std::exchange(out_, nullptr));
}

std::string PipedProcess::ReadUntil(const std::string& end) {
    std::string text;
    // waited counts only the time spent idle in 10 ms sleeps, so 20000 ms without new output ends
    // the loop. Only the bytes that PeekNamedPipe reports are read, so ReadFile does not block. A
    // failed peek, as after the writer has gone, also ends the loop. The text may run past end
    // when one chunk holds more.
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

int PipedProcess::Wait() {
    // Closing both pipes first lets the child see the end of its input. status_ keeps the result,
    // so later calls and the destructor return the same value.
    CloseInput();
    CloseOutput();
    if (process_)
        status_ = WaitExit(std::exchange(process_, nullptr));
    return status_;
}

void PipedProcess::SendControl(DWORD event) {
    // CtrlRoutine is looked up in kernelbase.dll and started as a thread inside the child, with
    // the event as its argument. The ASSERT macros return from this function when either step
    // fails.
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

PipedProcess::PipedProcess(const TempDir& dir, std::vector<std::string> args, bool errorsToOutput,
                           bool outputClosed)
    : err_(dir / ".stderr") {
    // A write to a program that has ended must fail here, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // in[0] is the child's input and in[1] the test's writing end; out[1] is the child's output
    // and out[0] the test's reading end.
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    // The read end is closed before the fork, so no process holds it. It is set to -1 so it is not
    // closed again.
    if (outputClosed)
        ::close(std::exchange(out[0], -1));
    child_ = ::fork();
    if (child_ == 0) {
        // The program gets the default action for SIGPIPE, as from a shell.
        std::signal(SIGPIPE, SIG_DFL);
        // err is either a second descriptor on the output pipe or the truncated .stderr file.
        const int err = errorsToOutput ? ::dup(out[1])
                                       : ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(dir.Path().c_str()) != 0)
            ::_exit(126);
        // Once duplicated onto 0, 1 and 2, the original descriptors are closed. Above all in[1]:
        // the child's input can reach end of file only when no copy of it is left in the child.
        for (const int fd : {in[0], in[1], out[0], out[1], err})
            ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The test keeps only its own ends, because its copies of the child's ends were closed above.
    in_ = in[1];
    out_ = out[0];
}

bool PipedProcess::Write(const std::string& text) {
    // A partial write counts as failure. With SIGPIPE ignored, writing to a pipe whose reader is
    // gone returns -1 here.
    return ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void PipedProcess::CloseInput() {
    if (in_ >= 0)
        ::close(std::exchange(in_, -1));
}

void PipedProcess::CloseOutput() {
    if (out_ >= 0)
        ::close(std::exchange(out_, -1));
}

std::string PipedProcess::ReadUntil(const std::string& end) {
    std::string text;
    pollfd ready{out_, POLLIN, 0};
    // The 20 s timeout applies to each wait for data, not to the whole call. A read of 0 (the
    // writer has closed) or an error ends the loop.
    while (!text.ends_with(end) && ::poll(&ready, 1, 20000) > 0) {
        char buffer[4096];
        const ssize_t got = ::read(out_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

int PipedProcess::Wait() {
    CloseInput();
    CloseOutput();
    // child_ becomes -1, so the process is waited for only once and later calls return the stored
    // status_.
    if (child_ > 0)
        status_ = WaitExit(std::exchange(child_, -1));
    return status_;
}

#endif

} // namespace testsupport
