// Reads the inputs of the command line: a named file, or standard input for "-", as it arrives,
// so that memory does not grow with the input and output never waits for input.
#pragma once

#include "Report.h"
#include "rangefile/RangeFormat.h"
#include "rangefile/RangeList.h"
#include "rangefile/RangeText.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

inline constexpr char StdinName[] = "-";

// Called before each read that may wait for input: a command that prints passes FlushOutput, so
// what it has printed goes out before it waits.
using BeforeRead = std::function<void()>;

// An open input. The constructor and Read() throw CommandError with the input's name and the
// system's reason when the input can't be read. A terminal left before the input's end drops what
// it holds unread.
class InputFile {
public:
    explicit InputFile(const std::string& name, BeforeRead beforeRead = {});
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Reads what has arrived, up to buffer.size() bytes; 0 at the end.
    std::size_t Read(std::span<char> buffer);

    // The size when the input is a regular file.
    std::optional<std::uint64_t> RegularFileSize() const;

private:
    std::string name_;
    BeforeRead beforeRead_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::FILE* stream_;
    bool ended_ = false;
};

// A line that can't be read as text (binary, or past the limit), with its place.
class BadLineError : public CommandError {
public:
    using CommandError::CommandError;
};

// The lines of a text input, decoded and split as rangefile::TTextReader does. Next() throws
// CommandError for an input that can't be read, as InputFile does, and BadLineError for binary
// input or a line past the limit.
class LineReader {
public:
    explicit LineReader(const std::string& name, BeforeRead beforeRead = {});
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, valid until the following call; nothing after the last line.
    std::optional<std::string_view> Next();
    // As many whole lines as the reader holds, with their line breaks, as
    // rangefile::TTextReader::NextBlock gives them; valid until the following call.
    std::optional<std::string_view> NextBlock();
    // As rangefile::TTextReader::ExchangeText.
    void ExchangeText(std::vector<char>& room) { reader_.ExchangeText(room); }
    // After a BadLineError, drops the rest of that line, as rangefile::TTextReader::SkipLine
    // does, so that Next() goes on with the line after it.
    void SkipLine() { reader_.SkipLine(); }

    // The size when the input is a regular file.
    std::optional<std::uint64_t> RegularFileSize() const { return file_.RegularFileSize(); }

private:
    std::string name_;
    InputFile file_;
    rangefile::TTextReader reader_;
};

// The ranges of a range file read as a stream, record by record, in memory that does not depend
// on its size; a gzip-compressed one is decompressed as it is read, as import reads lists. The
// constructor checks the header. A file that is not a well-formed range file throws
// CommandError with its name and the offset of the problem, after the ranges before it: in the
// decompressed bytes ("NAME: decompressed") for a compressed file, whose size is known only at
// its end and checked there, and in the compressed bytes for broken or cut-short gzip data.
class RangeFileInput {
public:
    explicit RangeFileInput(const std::string& name, BeforeRead beforeRead = {});
    RangeFileInput(const RangeFileInput&) = delete;
    RangeFileInput& operator=(const RangeFileInput&) = delete;

    // The next range; nothing after the last.
    std::optional<rangefile::TStoredRange> Next();

    // The next ranges, as rangefile::TRangeFileReader::NextMany gives them; 0 after the last.
    std::size_t NextMany(std::span<rangefile::TStoredRange> ranges);

    // The size when the file is a regular file.
    std::optional<std::uint64_t> RegularFileSize() const { return file_.RegularFileSize(); }

private:
    [[noreturn]] void Fail(const rangefile::EFormatError& error) const;

    std::string name_;
    InputFile file_;
    rangefile::TByteStream raw_;
    std::unique_ptr<rangefile::TGzipReader> gzip_;
    std::optional<rangefile::TRangeFileReader> reader_;
};

} // namespace vantrel::cli
