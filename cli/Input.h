// Reads the inputs of the command line: a named file, or standard input for "-", as it arrives,
// so that memory does not grow with the input and output never waits for input.
#pragma once

#include "rangefile/RangeText.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::cli {

inline constexpr char StdinName[] = "-";

// An open input. The constructor and Read() throw std::system_error carrying the system's reason
// when the input can't be read. A terminal left before the input's end drops what it holds
// unread.
class InputFile {
public:
    explicit InputFile(const std::string& name);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Writes out what standard output holds, then reads what has arrived, up to buffer.size()
    // bytes; 0 at the end.
    std::size_t Read(std::span<char> buffer);

    // The size when the input is a regular file.
    std::optional<std::uint64_t> RegularFileSize() const;

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::FILE* stream_;
    bool ended_ = false;
};

// The lines of a text input, decoded and split as rangefile::TTextReader does. Next() throws
// std::system_error as InputFile does, and rangefile::ETextError.
class LineReader {
public:
    explicit LineReader(const std::string& name);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, valid until the following call; nothing after the last line.
    std::optional<std::string_view> Next() { return reader_.Next(); }

private:
    InputFile file_;
    rangefile::TTextReader reader_;
};

// How messages name an input: "<stdin>" for standard input, '' for the empty name, else the name
// as given, with what a terminal would act on escaped.
std::string DisplayName(const std::string& name);

} // namespace vantrel::cli
