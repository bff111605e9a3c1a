// Reads the inputs of the command line: a named file, or standard input for "-". Whole, for
// range files, or as a stream of bytes or lines in chunks, so that long lists do not cost memory
// of their size.
#pragma once

#include "rangefile/RangeList.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

inline constexpr char StdinName[] = "-";

// Throws std::system_error carrying the system's reason when the input can't be read.
std::string ReadInput(const std::string& name);

// An open input. The constructor and Read() throw std::system_error carrying the system's reason
// when the input can't be read.
class InputFile {
public:
    explicit InputFile(const std::string& name);

    // Reads up to buffer.size() bytes; 0 at the end. A rangefile::TByteSource.
    std::size_t Read(std::span<char> buffer);

    // The size when the input is a regular file.
    std::optional<std::uint64_t> RegularFileSize() const;

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::FILE* stream_;
};

// The lines of a text input, split as rangefile::SplitLines splits a whole text: at LF, with a CR
// just before the LF dropped; a last line without LF counts when it is not empty. Next() lets
// through what the source throws.
class LineReader {
public:
    explicit LineReader(rangefile::TByteSource source);
    // Reads the named input, throwing as InputFile does.
    explicit LineReader(const std::string& name);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, valid until the following call; nothing after the last line.
    std::optional<std::string_view> Next();

private:
    bool Refill();

    std::optional<InputFile> file_;
    rangefile::TByteSource source_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

// How messages name an input: "<stdin>" for standard input, else the name as given.
std::string DisplayName(const std::string& name);

} // namespace vantrel::cli
