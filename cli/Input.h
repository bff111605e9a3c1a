// Reads the inputs of the command line: a named file, or standard input for "-". Whole, for
// range files, or line by line in chunks, so that long lists do not cost memory of their size.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

inline constexpr char StdinName[] = "-";

// Throws std::system_error carrying the system's reason when the input can't be read.
std::string ReadInput(const std::string& name);

// The lines of an input, split as rangefile::SplitLines splits a whole text: at LF, with a CR
// just before the LF dropped; a last line without LF counts when it is not empty. The
// constructor and Next() throw std::system_error when the input can't be read.
class LineReader {
public:
    explicit LineReader(const std::string& name);

    // The next line, valid until the following call; nothing after the last line.
    std::optional<std::string_view> Next();

private:
    bool Refill();

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::FILE* stream_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

// How messages name an input: "<stdin>" for standard input, else the name as given.
std::string DisplayName(const std::string& name);

} // namespace vantrel::cli
