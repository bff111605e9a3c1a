// Reading inputs as they arrive, with the system's reason on failure.
#include "Input.h"

#include "Output.h"
#include "Platform.h"

#include <cerrno>
#include <system_error>

namespace vantrel::cli {

namespace {

[[noreturn]] void FailWithErrno() {
    throw std::system_error(errno, std::generic_category());
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Standard input is not ours to close.
FilePtr OpenInput(const std::string& name) {
    if (name == StdinName)
        return {nullptr, &std::fclose};
    FilePtr file(OpenForReading(name), &std::fclose);
    if (!file)
        FailWithErrno();
    return file;
}

} // namespace

InputFile::InputFile(const std::string& name)
    : file_(OpenInput(name)), stream_(file_ ? file_.get() : stdin) {}

InputFile::~InputFile() {
    if (!ended_)
        DropUnreadTerminalInput(stream_);
}

std::size_t InputFile::Read(std::span<char> buffer) {
    FlushOutput();
    const std::ptrdiff_t got = ReadSome(stream_, buffer);
    if (got < 0)
        FailWithErrno();
    ended_ = got == 0 && !buffer.empty();
    return static_cast<std::size_t>(got);
}

std::optional<std::uint64_t> InputFile::RegularFileSize() const {
    return vantrel::cli::RegularFileSize(stream_);
}

LineReader::LineReader(const std::string& name)
    : file_(name), reader_([this](std::span<char> buffer) { return file_.Read(buffer); }) {}

std::string DisplayName(const std::string& name) {
    if (name.empty())
        return "''";
    return name == StdinName ? "<stdin>" : rangefile::ShownName(name);
}

} // namespace vantrel::cli
