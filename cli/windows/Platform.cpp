// The Windows side of the process setup, of reading and writing the standard streams, of opening
// input files, of paging and of the processors.
#include "Platform.h"

#include "rangefile/Utf16.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace vantrel::cli {

// The narrow argv of the C runtime is in the ANSI code page, which can't hold every name; the
// wide command line can.
namespace {

// The C runtime's descriptor of a stream. A standard stream of a program started without that
// stream has none (-2): its standard number stands in, which rangefile::PrepareProgram has opened
// on NUL.
int Descriptor(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (fd >= 0)
        return fd;
    return stream == stdin ? 0 : stream == stdout ? 1 : 2;
}

// The console behind a standard stream, or nothing when it is redirected to a file or a pipe.
HANDLE ConsoleOf(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Older consoles refuse a read or write of much more than 64 KiB at once.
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

// Text typed at a console, read as UTF-16 and handed on as UTF-8 whatever the console's code
// page. The console hands over a line once Enter is pressed; a line that starts with Ctrl+Z ends
// the input, as the C runtime's text mode has it. A Ctrl+Z later in a line stays in the text,
// where the line shows as bad rather than being cut short unseen.
class ConsoleReader {
public:
    std::ptrdiff_t Read(HANDLE console, std::span<char> buffer) {
        while (pending_.empty() && !ended_)
            if (!ReadMore(console))
                return -1;
        const std::size_t size = std::min(buffer.size(), pending_.size());
        std::copy_n(pending_.begin(), size, buffer.begin());
        pending_.erase(0, size);
        return static_cast<std::ptrdiff_t>(size);
    }

private:
    bool ReadMore(HANDLE console) {
        std::wstring text(ConsoleChunk, L'\0');
        text.replace(0, held_.size(), held_);
        DWORD got = 0;
        if (!ReadConsoleW(console, text.data() + held_.size(),
                          static_cast<DWORD>(text.size() - held_.size()), &got, nullptr)) {
            errno = EIO;
            return false;
        }
        // Nothing read: Ctrl+C or Ctrl+Break cut the read short.
        if (got == 0) {
            ended_ = true;
            return true;
        }
        text.resize(held_.size() + got);
        held_.clear();
        // A surrogate pair split between two reads is joined first.
        if (IS_HIGH_SURROGATE(text.back())) {
            held_ = text.back();
            text.pop_back();
        }
        for (std::wstring_view rest = text; !rest.empty();) {
            const std::size_t lineEnd = rest.find(L'\n');
            const std::wstring_view line =
                rest.substr(0, lineEnd == std::wstring_view::npos ? rest.size() : lineEnd + 1);
            if (atLineStart_ && line.front() == L'\x1A') {
                ended_ = true;
                break;
            }
            pending_ += rangefile::Utf16ToUtf8(line);
            atLineStart_ = line.back() == L'\n';
            rest.remove_prefix(line.size());
        }
        return true;
    }

    std::string pending_;
    std::wstring held_;
    bool atLineStart_ = true;
    bool ended_ = false;
};

// The errno of a refused WriteFile. A pipe whose reader has gone shows in several ways, Wine's
// own among them; what has no counterpart is a plain I/O error, not a full disk.
int WriteErrno(DWORD error) {
    switch (error) {
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

} // namespace

Process::Process(int, char**) {
    for (std::FILE* stream : {stdin, stdout, stderr})
        _setmode(Descriptor(stream), _O_BINARY);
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

std::string_view SystemHelp() {
    return "/? shows this help too. Typed input ends with Ctrl+Z then Enter.\n";
}

void PrefaultForWriting(void*, std::size_t) noexcept {}

unsigned UsableProcessors() noexcept {
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
    return 1;
}

bool MemoryLimited() noexcept {
    return false;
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
    if (const HANDLE console = ConsoleOf(stream)) {
        static ConsoleReader reader;
        return reader.Read(console, buffer);
    }
    const auto size = static_cast<unsigned>(std::min<std::size_t>(buffer.size(), INT_MAX));
    return _read(Descriptor(stream), buffer.data(), size);
}

void DropUnreadTerminalInput(std::FILE* stream) noexcept {
    if (const HANDLE console = ConsoleOf(stream))
        FlushConsoleInputBuffer(console);
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* stream) {
    struct _stat64 info {};
    if (_fstat64(Descriptor(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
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
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor(stream)));
    while (!text.empty()) {
        const auto size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), size, &written, nullptr)) {
            errno = WriteErrno(GetLastError());
            return false;
        }
        // A write that stores nothing and gives no reason has found no room.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

} // namespace vantrel::cli
