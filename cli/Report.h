// How vantrel-cli tells what went wrong. What ends a command is a CommandError, thrown to main,
// which tells it once; what a command reports while it carries on (check's failing lines,
// import's damaged inputs) goes out through Report() as it happens. Both read
// "vantrel-cli: PLACE: MESSAGE".
#pragma once

#include "rangefile/RangeLine.h"
#include "rangefile/RangeText.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>

namespace vantrel::cli {

// What every message starts with, and what the usage and the help call the program.
inline constexpr std::string_view ProgramName = "vantrel-cli";

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// The end of a command, with where it went wrong (an input, one of its lines, an output; empty
// when the message stands alone) and why. An error of the system keeps its code. Places and
// texts from an input reach here escaped (DisplayName, ShownText), so no message can act on the
// terminal.
class CommandError : public std::exception {
public:
    CommandError(std::string place, std::string message);
    CommandError(std::string place, std::error_code code);

    const std::string& Place() const noexcept { return place_; }
    const std::string& Message() const noexcept { return message_; }
    // Empty unless the system refused something.
    std::error_code Code() const noexcept { return code_; }
    // The whole line as it is told, without the program's name.
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string place_;
    std::string message_;
    std::error_code code_;
    std::string text_;
};

// The command line is wrong: told with the usage, and status 2.
class UsageError : public CommandError {
public:
    explicit UsageError(std::string message) : CommandError({}, std::move(message)) {}
};

// Standard output refused a write, or standard error was closed.
class OutputError : public CommandError {
public:
    explicit OutputError(int error);

    // The reader has gone, as when "| head" has read its lines: the program ends quietly.
    bool Closed() const noexcept;
};

// The file that a command saves its result to refused a write while the inputs were being read:
// the command ends there, and no input is to blame.
class SaveError : public CommandError {
public:
    using CommandError::CommandError;
};

// Tells what a command found while it goes on: "vantrel-cli: PLACE: MESSAGE" on standard error
// ("vantrel-cli: MESSAGE" without a place), after what standard output holds. Throws OutputError
// when standard error is closed.
void Report(const std::string& place, std::string_view message);
void Report(const CommandError& error);

// How messages name an input: "<stdin>" for standard input ("-"), '' for the empty name, else
// the name as given, with what a terminal would act on escaped.
std::string DisplayName(const std::string& name);

// "INPUT:LINE" for the line of that index (from 0).
std::string LinePlace(const std::string& input, std::size_t index);

// "INPUT" for an offset in the input's own bytes, "INPUT: decompressed" for one in the bytes that
// its gzip data holds.
std::string OffsetPlace(const std::string& input, bool decompressed);

// How every reader and command tells an error of the core library met in an input: placed at
// "INPUT:LINE" for a line (a conversion's failing line, from its LineIndex(), or text that can't be
// read as text), at OffsetPlace for damage at an offset (which the message names) in a range file
// or list, decompressed when the input is gzip-compressed (damage to the gzip data itself lies in
// the input's own bytes), else at the input. A failing line's text is shown escaped.
CommandError PlacedError(const std::string& input, const rangefile::Exception& error,
                         bool decompressed = false);

// "N IPv6 entries skipped (the range file holds IPv4 only)": lists mix them in, and they are no
// error.
std::string IPv6Skipped(std::uint64_t entries);

} // namespace vantrel::cli
