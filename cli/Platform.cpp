// The Linux and Windows sides of the process setup, of writing to the standard streams and of
// opening input files.
#include "Platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>

#ifdef _WIN32
#include "rangefile/Utf16.h"

#include <fcntl.h>
#include <io.h>
#include <memory>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace vantrel::cli {

#ifdef _WIN32

// The narrow argv of the C runtime is in the ANSI code page, which can't hold every name; the
// wide command line can.
namespace {

// The console behind a standard stream, or nothing when it is redirected to a file or a pipe.
HANDLE ConsoleOf(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Older consoles refuse a write of much more than 64 KiB at once.
constexpr std::size_t ConsoleChunk = 8192;

bool WriteConsoleText(HANDLE console, std::wstring_view text) {
    while (!text.empty()) {
        std::size_t size = std::min(text.size(), ConsoleChunk);
        // A surrogate pair stays in one piece.
        if (size < text.size() && IS_HIGH_SURROGATE(text[size - 1]))
            --size;
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(size), &written, nullptr) ||
            written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

} // namespace

Process::Process(int, char**) {
    for (std::FILE* stream : {stdin, stdout, stderr})
        if (stream != stdin || !ConsoleOf(stream))
            _setmode(_fileno(stream), _O_BINARY);
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    for (int i = 1; wide && i < count; ++i)
        storage_.push_back(rangefile::Utf16ToUtf8(wide.get()[i]));
    for (std::string& argument : storage_)
        arguments_.push_back(argument.data());
}

bool IsSystemHelpSwitch(std::string_view argument) {
    return argument == "/?";
}

std::FILE* OpenForReading(const std::string& name) {
    const auto wideName = rangefile::Utf8ToUtf16(name);
    if (!wideName) {
        errno = EILSEQ;
        return nullptr;
    }
    return _wfopen(wideName->c_str(), L"rb");
}

std::ptrdiff_t ReadSome(std::FILE* stream, std::span<char> buffer) {
    const auto size = static_cast<unsigned>(std::min<std::size_t>(buffer.size(), INT_MAX));
    return _read(_fileno(stream), buffer.data(), size);
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* stream) {
    struct _stat64 info {};
    if (_fstat64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// A console takes text through WriteConsoleW, so that names in any script show as typed
// whatever its code page. Elsewhere the C runtime's _write would report a closed pipe as EINVAL,
// so the handle is written directly and the system's reasons that matter are told apart here.
bool WriteAll(std::FILE* stream, std::string_view text) {
    if (const HANDLE console = ConsoleOf(stream)) {
        if (WriteConsoleText(console, rangefile::Utf8ToUtf16Shown(text)))
            return true;
        errno = EIO;
        return false;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    while (!text.empty()) {
        const auto size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), size, &written, nullptr) || written == 0) {
            const DWORD error = GetLastError();
            const bool closed = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
            errno = closed ? EPIPE : error == ERROR_INVALID_HANDLE ? EBADF : ENOSPC;
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

#else

Process::Process(int argc, char** argv) : arguments_(argv + 1, argv + argc) {
    std::signal(SIGPIPE, SIG_IGN);
}

bool IsSystemHelpSwitch(std::string_view) {
    return false;
}

std::FILE* OpenForReading(const std::string& name) {
    return std::fopen(name.c_str(), "rb");
}

std::ptrdiff_t ReadSome(std::FILE* stream, std::span<char> buffer) {
    ssize_t got;
    do
        got = ::read(::fileno(stream), buffer.data(), buffer.size());
    while (got < 0 && errno == EINTR);
    return got;
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* stream) {
    struct stat info {};
    if (::fstat(::fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool WriteAll(std::FILE* stream, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(::fileno(stream), text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

#endif

} // namespace vantrel::cli
