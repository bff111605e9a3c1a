// The Linux side of the process setup, of writing to the standard streams, of opening input
// files, of paging and of the processors.
#include "Platform.h"

#include "rangefile/Interrupted.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vantrel::cli {

Process::Process(int argc, char** argv) : arguments_(argv + 1, argv + argc) {
    std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> InputNames(std::string_view argument) {
    return {std::string(argument)};
}

std::string RefusedName(std::string_view, bool) {
    return {};
}

bool IsSystemHelpSwitch(std::string_view) {
    return false;
}

std::string SystemHelp(std::string_view) {
    return {};
}

void PrefaultForWriting(void* data, std::size_t size) noexcept {
    // Only whole pages inside the block can be given. The advice is a wish: an older kernel
    // refuses it, and the pages then come one fault at a time as before.
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(pageSize - 1);
    if (begin < end)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

unsigned UsableProcessors() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

void StartElsewhere(std::thread& thread) noexcept {
    const int here = ::sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (here < 0 || here >= CPU_SETSIZE || ::sched_getaffinity(0, sizeof set, &set) != 0)
        return;
    CPU_CLR(static_cast<std::size_t>(here), &set);
    if (CPU_COUNT(&set) > 0)
        ::pthread_setaffinity_np(thread.native_handle(), sizeof set, &set);
}

bool MemoryLimited() noexcept {
    // Thread stacks and malloc arenas count against both the address space and the data limit.
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            return true;
    }
    return false;
}

std::FILE* OpenForReading(const std::string& name) {
    return std::fopen(name.c_str(), "rb");
}

std::ptrdiff_t ReadSome(std::FILE* stream, std::span<char> buffer) {
    return rangefile::RetryOnInterrupt(
        [&] { return ::read(::fileno(stream), buffer.data(), buffer.size()); });
}

void DropUnreadTerminalInput(std::FILE* stream) noexcept {
    const int fd = ::fileno(stream);
    if (::isatty(fd))
        ::tcflush(fd, TCIFLUSH);
}

std::optional<std::uint64_t> RegularFileSize(std::FILE* stream) {
    struct stat info {};
    if (::fstat(::fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool IsFileOrPipe(std::FILE* stream) {
    struct stat info {};
    return ::fstat(::fileno(stream), &info) == 0 &&
           (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode));
}

bool WriteAll(std::FILE* stream, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = rangefile::RetryOnInterrupt(
            [&] { return ::write(::fileno(stream), text.data(), text.size()); });
        if (written < 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace vantrel::cli
