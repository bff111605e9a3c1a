// The Linux and Windows sides of the process setup, of writing to the standard streams and of
// opening input files.
#include "Platform.h"

#ifdef _WIN32
#include "rangefile/Utf16.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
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

std::size_t WriteOut(std::FILE* stream, std::string_view bytes) {
    const HANDLE console = ConsoleOf(stream);
    if (!console)
        return std::fwrite(bytes.data(), 1, bytes.size(), stream);
    if (std::fflush(stream) != 0)
        return 0;
    if (!WriteConsoleText(console, rangefile::Utf8ToUtf16Shown(bytes))) {
        errno = EIO;
        return 0;
    }
    return bytes.size();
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

#else

Process::Process(int argc, char** argv) : arguments_(argv + 1, argv + argc) {}

std::size_t WriteOut(std::FILE* stream, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

bool IsSystemHelpSwitch(std::string_view) {
    return false;
}

std::FILE* OpenForReading(const std::string& name) {
    return std::fopen(name.c_str(), "rb");
}

#endif

} // namespace vantrel::cli
