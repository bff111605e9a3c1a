// Other programs started by the tests: with files or pipes for their standard streams, in a
// folder of the test's choosing, waited for or ended at once; fork and exec on Linux,
// CreateProcessW on Windows.
#pragma once

#include "TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <functional>
#include <sys/types.h>
#endif

namespace testsupport {

// What a program that has ended gave back.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

#ifdef _WIN32

using Process = HANDLE;

// Quotes an argument so that the child's command line parser gives it back unchanged:
// backslashes count only before a quote.
std::wstring QuoteArgument(const std::wstring& argument);

// The command line that gives a program `args` (UTF-8, the program's path first) back as they
// are.
std::wstring CommandLine(const std::vector<std::string>& args);

// Starts a program from its whole command line, its path first, in `dir` (the test's own folder
// when empty). The standard handles that `startup` names (STARTF_USESTDHANDLES) are inherited,
// no other. The process, or nullptr after a test failure when it could not be started.
Process StartCommandLine(std::wstring commandLine, const std::filesystem::path& dir = {},
                         STARTUPINFOW startup = {});

// Starts the program args[0] in `dir` with the three files as its standard streams; standard
// output opened for reading only when it is not to be writable. The standard stream numbered
// `missingStream` (0, 1 or 2), if any, gets no handle at all.
Process Start(const std::filesystem::path& dir, const std::vector<std::string>& args,
              const std::filesystem::path& in, const std::filesystem::path& out,
              const std::filesystem::path& err, bool writableOutput = true, int missingStream = -1);

#else

using Process = pid_t;

// Starts the program args[0] in `dir` with the three files as its standard streams (standard
// input may also be a descriptor), after `prepare` has run in the child.
Process Start(const std::filesystem::path& dir, std::vector<std::string> args,
              const std::filesystem::path& in, const std::filesystem::path& out,
              const std::filesystem::path& err, int inFd = -1,
              const std::function<void()>& prepare = {});

// The raw wait status.
int WaitStatus(Process process);

#endif

// The exit status, once the program has ended; -1 for a program that was not started or that
// a signal ended.
int WaitExit(Process process);

// Ends the program at once, as SIGKILL or the task manager does; it can do nothing more.
void KillNow(Process process);

// Runs the program args[0] in `dir` with the three files as its standard streams, and returns
// its exit status.
int Spawn(const std::filesystem::path& dir, const std::vector<std::string>& args,
          const std::filesystem::path& in, const std::filesystem::path& out,
          const std::filesystem::path& err);

// A program (args[0]) run with pipes for standard input and output, to see what it prints while
// its input stays open and what it does when its reader goes. Standard error goes to a file, or
// into the output pipe as with "2>&1".
class PipedProcess {
public:
    // With outputClosed, standard output is a pipe that nobody reads from the start, as for
    // "| head" that has gone before the program writes.
    PipedProcess(const TempDir& dir, std::vector<std::string> args, bool errorsToOutput = false,
                 bool outputClosed = false);
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;
    ~PipedProcess() { Wait(); }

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
    std::filesystem::path err_;
    int status_ = -1;
#ifdef _WIN32
    HANDLE in_ = nullptr, out_ = nullptr, process_ = nullptr;
#else
    int in_ = -1, out_ = -1;
    pid_t child_ = -1;
#endif
};

} // namespace testsupport
