// Reading inputs as they arrive, with the input's name and the system's reason on failure.
#include "Input.h"

#include "Platform.h"
#include "Report.h"

#include <cerrno>
#include <system_error>

namespace vantrel::cli {

namespace {

[[noreturn]] void FailWithErrno(const std::string& name) {
    // Taken before the name is made, which may allocate.
    const std::error_code code(errno, std::generic_category());
    throw CommandError(DisplayName(name), code);
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Standard input is not ours to close.
FilePtr OpenInput(const std::string& name) {
    if (name == StdinName)
        return {nullptr, &std::fclose};
    FilePtr file(OpenForReading(name), &std::fclose);
    if (!file)
        FailWithErrno(name);
    return file;
}

} // namespace

InputFile::InputFile(const std::string& name, BeforeRead beforeRead)
    : name_(name), beforeRead_(std::move(beforeRead)), file_(OpenInput(name)),
      stream_(file_ ? file_.get() : stdin) {}

InputFile::~InputFile() {
    if (!ended_)
        DropUnreadTerminalInput(stream_);
}

std::size_t InputFile::Read(std::span<char> buffer) {
    if (beforeRead_)
        beforeRead_();
    const std::ptrdiff_t got = ReadSome(stream_, buffer);
    if (got < 0)
        FailWithErrno(name_);
    ended_ = got == 0 && !buffer.empty();
    return static_cast<std::size_t>(got);
}

std::optional<std::uint64_t> InputFile::RegularFileSize() const {
    return vantrel::cli::RegularFileSize(stream_);
}

LineReader::LineReader(const std::string& name, BeforeRead beforeRead)
    : name_(name), file_(name, std::move(beforeRead)),
      reader_([this](std::span<char> buffer) { return file_.Read(buffer); }) {}

std::optional<std::string_view> LineReader::Next() {
    try {
        return reader_.Next();
    } catch (const rangefile::ETextError& error) {
        const CommandError placed = PlacedError(name_, error);
        throw BadLineError(placed.Place(), placed.Message());
    }
}

std::optional<std::string_view> LineReader::NextBlock() {
    try {
        return reader_.NextBlock();
    } catch (const rangefile::ETextError& error) {
        const CommandError placed = PlacedError(name_, error);
        throw BadLineError(placed.Place(), placed.Message());
    }
}

RangeFileInput::RangeFileInput(const std::string& name, BeforeRead beforeRead)
    : name_(name), file_(name, std::move(beforeRead)),
      raw_([this](std::span<char> buffer) { return file_.Read(buffer); }) {
    try {
        if (rangefile::RecognizeList(raw_.Peek(2)) == rangefile::TListFormat::Gzip) {
            gzip_ = std::make_unique<rangefile::TGzipReader>(raw_);
            reader_.emplace([this](std::span<char> buffer) { return gzip_->Read(buffer); },
                            std::nullopt);
        } else {
            reader_.emplace([this](std::span<char> buffer) { return raw_.Read(buffer); },
                            file_.RegularFileSize());
        }
    } catch (const rangefile::EFormatError& error) {
        Fail(error);
    }
}

std::optional<rangefile::TStoredRange> RangeFileInput::Next() {
    try {
        return reader_->Next();
    } catch (const rangefile::EFormatError& error) {
        Fail(error);
    }
}

void RangeFileInput::Fail(const rangefile::EFormatError& error) const {
    throw PlacedError(name_, error, gzip_ != nullptr);
}

std::size_t RangeFileInput::NextMany(std::span<rangefile::TStoredRange> ranges) {
    try {
        return reader_->NextMany(ranges);
    } catch (const rangefile::EFormatError& error) {
        Fail(error);
    }
}

} // namespace vantrel::cli
