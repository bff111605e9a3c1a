// Whole-input reading with the system's reason on failure.
#include "Input.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <system_error>

namespace vantrel::cli {

namespace {

[[noreturn]] void FailWithErrno() {
    throw std::system_error(errno, std::generic_category());
}

std::string ReadAll(std::FILE* stream) {
    std::string data;
    struct stat info {};
    if (::fstat(::fileno(stream), &info) == 0 && S_ISREG(info.st_mode))
        data.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        data.append(chunk, got);
    if (std::ferror(stream))
        FailWithErrno();
    return data;
}

} // namespace

std::string ReadInput(const std::string& name) {
    if (name == StdinName)
        return ReadAll(stdin);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(name.c_str(), "rb"),
                                                                 &std::fclose);
    if (!stream)
        FailWithErrno();
    return ReadAll(stream.get());
}

std::string DisplayName(const std::string& name) {
    return name == StdinName ? "<stdin>" : name;
}

} // namespace vantrel::cli
