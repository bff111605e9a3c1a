// The Linux and Windows sides of the process setup, of opening input files and of paging.
#include "Platform.h"

#ifdef _WIN32
#include "rangefile/Utf16.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vantrel::cli {

#ifdef _WIN32

// The narrow argv of the C runtime is in the ANSI code page, which can't hold every name; the
// wide command line can.
Process::Process(int, char**) {
    for (std::FILE* stream : {stdin, stdout, stderr})
        _setmode(_fileno(stream), _O_BINARY);
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    for (int i = 1; wide && i < count; ++i)
        storage_.push_back(rangefile::Utf16ToUtf8(wide.get()[i]));
    for (std::string& argument : storage_)
        arguments_.push_back(argument.data());
}

void PrefaultForWriting(void*, std::size_t) noexcept {}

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

void PrefaultForWriting(void* data, std::size_t size) noexcept {
    // Only whole pages inside the block can be given. The advice is a wish: an older kernel
    // refuses it, and the pages then come one fault at a time as before.
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(pageSize - 1);
    if (begin < end)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

std::FILE* OpenForReading(const std::string& name) {
    return std::fopen(name.c_str(), "rb");
}

#endif

} // namespace vantrel::cli
