// Whole-input, byte-stream and line-by-line reading with the system's reason on failure.
#include "Input.h"

#include "Platform.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <system_error>

namespace vantrel::cli {

namespace {

constexpr std::size_t ChunkSize = 1 << 16;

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

std::string ReadInput(const std::string& name) {
    const FilePtr file = OpenInput(name);
    std::FILE* const stream = file ? file.get() : stdin;
    std::string data;
    struct stat info {};
    if (::fstat(::fileno(stream), &info) == 0 && S_ISREG(info.st_mode))
        data.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[ChunkSize];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        data.append(chunk, got);
    if (std::ferror(stream))
        FailWithErrno();
    return data;
}

InputFile::InputFile(const std::string& name)
    : file_(OpenInput(name)), stream_(file_ ? file_.get() : stdin) {}

std::size_t InputFile::Read(std::span<char> buffer) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), stream_);
    if (got == 0 && std::ferror(stream_))
        FailWithErrno();
    return got;
}

std::optional<std::uint64_t> InputFile::RegularFileSize() const {
    struct stat info {};
    if (::fstat(::fileno(stream_), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

LineReader::LineReader(rangefile::TByteSource source)
    : source_(std::move(source)), buffer_(ChunkSize) {}

LineReader::LineReader(const std::string& name)
    : file_(std::in_place, name),
      source_([this](std::span<char> buffer) { return file_->Read(buffer); }), buffer_(ChunkSize) {}

std::optional<std::string_view> LineReader::Next() {
    for (;;) {
        const char* const begin = buffer_.data() + begin_;
        const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', end_ - begin_));
        if (lineFeed) {
            std::string_view line(begin, static_cast<std::size_t>(lineFeed - begin));
            begin_ += line.size() + 1;
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            return line;
        }
        if (!Refill()) {
            if (begin_ == end_)
                return std::nullopt;
            const std::string_view line(buffer_.data() + begin_, end_ - begin_);
            begin_ = end_;
            return line;
        }
    }
}

// Keeps the unfinished line at the front of the buffer, growing the buffer when that line fills
// it, and reads more after it. False once the input has ended.
bool LineReader::Refill() {
    if (atEnd_)
        return false;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (end_ == buffer_.size())
        buffer_.resize(buffer_.size() * 2);
    const std::size_t got = source_(std::span(buffer_).subspan(end_));
    end_ += got;
    atEnd_ = got == 0;
    return !atEnd_;
}

std::string DisplayName(const std::string& name) {
    return name == StdinName ? "<stdin>" : name;
}

} // namespace vantrel::cli
