// The Windows side of the process setup (the command line, its wildcards), of reading and writing
// the standard streams, of opening input files, of paging and of the processors.
#include "Platform.h"

#include "CommandLine.h"
#include "rangefile/ShownText.h"
#include "rangefile/Utf16.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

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
// page. The console hands over a line once Enter is pressed. A Ctrl+Z at the end of a line ends
// the input there, and the text before it on that line counts: "10.0.0.1-10.0.0.9^Z" then Enter
// is that one range. A line that starts with Ctrl+Z ends the input too, as the C runtime's text
// mode has it. A Ctrl+Z inside a line, with text after it, stays in the text, where the line
// shows as bad rather than being cut short unseen.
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
        // A surrogate pair split between two reads is joined first, and so is a Ctrl+Z at the
        // end of what was read with the line end that may follow it.
        std::size_t keep = text.size();
        if (IS_HIGH_SURROGATE(text.back()))
            --keep;
        else if (text.ends_with(L"\x1A\r"))
            keep -= 2;
        else if (text.ends_with(L'\x1A'))
            --keep;
        if (keep < text.size()) {
            held_ = text.substr(keep);
            text.resize(keep);
        }
        for (std::wstring_view rest = text; !rest.empty();) {
            const std::size_t lineEnd = rest.find(L'\n');
            const std::wstring_view line =
                rest.substr(0, lineEnd == std::wstring_view::npos ? rest.size() : lineEnd + 1);
            if (atLineStart_ && line.front() == L'\x1A') {
                ended_ = true;
                break;
            }
            if (std::wstring_view body = line; body.ends_with(L'\n')) {
                body.remove_suffix(1);
                if (body.ends_with(L'\r'))
                    body.remove_suffix(1);
                if (body.ends_with(L'\x1A')) {
                    body.remove_suffix(1);
                    pending_ += rangefile::Utf16ToUtf8(body);
                    ended_ = true;
                    break;
                }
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

// The arguments after the program's name, split as the C runtime splits them: white space
// outside quotes separates; 2n backslashes before a quote are n backslashes and the quote opens or
// closes a quoted part, 2n + 1 are n and a literal quote; "" in a quoted part is a literal quote.
std::vector<std::wstring> SplitCommandLine(const wchar_t* line) {
    const auto isBlank = [](wchar_t c) {
        return c == L' ' || c == L'\t';
    };
    // The program's name knows no backslash rules.
    for (bool inQuotes = false; *line && (inQuotes || !isBlank(*line)); ++line)
        inQuotes ^= *line == L'"';
    std::vector<std::wstring> arguments;
    for (;;) {
        while (isBlank(*line))
            ++line;
        if (!*line)
            return arguments;
        std::wstring argument;
        for (bool inQuotes = false; *line && (inQuotes || !isBlank(*line));) {
            std::size_t backslashes = 0;
            for (; *line == L'\\'; ++line)
                ++backslashes;
            if (*line != L'"') {
                argument.append(backslashes, L'\\');
                if (*line && (inQuotes || !isBlank(*line)))
                    argument += *line++;
                continue;
            }
            argument.append(backslashes / 2, L'\\');
            if (backslashes % 2 == 1) {
                argument += *line++;
            } else if (inQuotes && line[1] == L'"') {
                argument += L'"';
                line += 2;
            } else {
                inQuotes = !inQuotes;
                ++line;
            }
        }
        arguments.push_back(std::move(argument));
    }
}

// A full path after \\?\ is given to the file system as it is: neither a pattern nor a device.
bool TakenAsItIs(std::wstring_view name) {
    return name.starts_with(LR"(\\?\)");
}

// Whether a name holds * or ?, which no file's name does. The ? of \\?\ is none of them.
bool HasWildcard(std::wstring_view name) {
    if (TakenAsItIs(name))
        name.remove_prefix(4);
    return name.find_first_of(L"*?") != std::wstring_view::npos;
}

// The device that the system takes the name for, such as \\.\AUX for "aux.txt" (Windows 11
// reads that as a file where Windows 10 and Wine don't, so the system is asked); empty for a file.
std::wstring DeviceOf(const std::wstring& name) {
    if (TakenAsItIs(name))
        return {};
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (size == 0)
            return {};
        if (size < full.size()) {
            full.resize(size);
            break;
        }
        full.resize(size);
    }
    return full.starts_with(LR"(\\.\)") ? full : std::wstring();
}

// Whether a file name compares before another as Windows sorts names: without regard to case.
bool NameBefore(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
}

} // namespace

Process::Process(int, char**) {
    for (std::FILE* stream : {stdin, stdout, stderr})
        _setmode(Descriptor(stream), _O_BINARY);
    for (const std::wstring& argument : SplitCommandLine(GetCommandLineW()))
        storage_.push_back(rangefile::Utf16ToUtf8(argument));
    for (std::string& argument : storage_)
        arguments_.push_back(argument.data());
}

// cmd.exe and PowerShell pass wildcards on, and PowerShell quotes every argument with a space, so
// the program expands them, quoted or not: in the name's last part only, to the files (not
// folders or devices) of its folder, which keeps the folder as it was typed.
std::vector<std::string> InputNames(std::string_view argument) {
    const auto pattern = rangefile::Utf8ToUtf16(argument);
    if (!pattern || TakenAsItIs(*pattern) || !HasWildcard(*pattern))
        return {std::string(argument)};
    const std::size_t folderEnd = pattern->find_last_of(L"\\/:");
    const std::wstring folder =
        folderEnd == std::wstring::npos ? std::wstring() : pattern->substr(0, folderEnd + 1);
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    const HANDLE search =
        FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                DeviceOf(folder + entry.cFileName).empty())
                found.emplace_back(entry.cFileName);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    // A pattern that matches nothing stays as it is, and opening it says so.
    if (found.empty())
        return {std::string(argument)};
    std::sort(found.begin(), found.end(), NameBefore);
    std::vector<std::string> names;
    for (const std::wstring& name : found)
        names.push_back(rangefile::Utf16ToUtf8(folder + name));
    return names;
}

std::string RefusedName(std::string_view name, bool output) {
    const auto wideName = rangefile::Utf8ToUtf16(name);
    if (!wideName)
        return {};
    const std::wstring device = DeviceOf(*wideName);
    if (device.empty())
        return {};
    // The console and the null device are what one writes to by their names alone.
    const auto named = [&wideName](const wchar_t* bare) {
        return CompareStringOrdinal(wideName->data(), static_cast<int>(wideName->size()), bare, -1,
                                    TRUE) == CSTR_EQUAL;
    };
    if (output && (named(L"CON") || named(L"NUL")))
        return {};
    std::string message = "names the device " +
                          rangefile::ShownName(rangefile::Utf16ToUtf8(device)) +
                          ", not a file (\\\\?\\ before the full path names a file";
    if (output)
        message += "; CON and NUL alone are written in place";
    else
        message += "; - reads standard input";
    return message + ")";
}

bool IsSystemHelpSwitch(std::string_view argument) {
    return argument == "/?";
}

std::string SystemHelp(std::string_view inputNames) {
    return "/? shows this help too. Typed input ends with Ctrl+Z then Enter; a Ctrl+Z at\n"
           "the end of a line ends it there, after the text before it on that line.\n" +
           Wrapped("* and ? in the names of input files (" + std::string(inputNames) +
                       ") match the files of their folder, sorted by name, quoted or not.",
                   0);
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
    // No file's name holds a wildcard: such a name is a pattern that matched nothing.
    if (HasWildcard(*wideName)) {
        errno = ENOENT;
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

void StartElsewhere(std::thread&) noexcept {}

bool IsFileOrPipe(std::FILE* stream) {
    const auto type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor(stream))));
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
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
