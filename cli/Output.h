// Standard output and standard error of vantrel-cli. Every write to standard output is checked,
// so a full disk or a closed pipe never passes for a success; all of it goes through here, and
// through Platform's WriteAll below.
#pragma once

#include <string_view>

namespace vantrel::cli {

// Standard output refused a write. Error() is the system's errno.
class OutputError {
public:
    explicit OutputError(int error) : error_(error) {}

    int Error() const noexcept { return error_; }
    // The reader has gone, as when "| head" has read its lines: the program ends quietly.
    bool Closed() const noexcept;

private:
    int error_;
};

// Appends to standard output, which is written in chunks; throws OutputError.
void Print(std::string_view text);

// Writes out what standard output holds; throws OutputError.
void FlushOutput();

// Writes a message to standard error at once, whole; a refused write has nowhere to be told.
void PrintError(std::string_view text);

} // namespace vantrel::cli
