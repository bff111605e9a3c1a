// Turns one typed range line "a.b.c.d-e.f.g.h" into its eight octet values.
//
// Only the integer conversion of the eight octet texts is checked: values outside 0..255 and a
// start above the end are kept as typed, because narrowing them is the file writer's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rangefile {

// The base of every error this library raises. Message() is the whole text; what() stops at the
// first NUL byte, which a line may hold like any other byte.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message)
        : std::runtime_error(message), message_(message) {}

    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// "'%s' is not a valid integer value", with shownText in place of %s.
std::string ConvertErrorMessage(std::string_view shownText);

// An octet text that is not an integer. The message names the failing text exactly as it was
// handed in, and nothing else; callers that know which line it came from keep that beside it.
class EConvertError : public Exception {
public:
    explicit EConvertError(std::string_view text);

    const std::string& Text() const noexcept { return text_; }

    // Index (from 0) of the line that failed, when the error comes from a whole range list.
    std::optional<std::size_t> LineIndex() const noexcept { return lineIndex_; }
    void SetLineIndex(std::size_t index) noexcept { lineIndex_ = index; }

private:
    std::string text_;
    std::optional<std::size_t> lineIndex_;
};

struct TRangeEntry {
    std::array<std::int32_t, 4> StartOctets{};
    std::array<std::int32_t, 4> EndOctets{};

    friend bool operator==(const TRangeEntry&, const TRangeEntry&) = default;
};

// Converts a decimal ("12", "-7", "+3", leading zeros allowed) or hexadecimal ("$1F", "x1F",
// "0x1F") integer of 32 bits. Only spaces before the number are skipped.
std::int32_t ConvertOctet(std::string_view text);

// Splits at the first "-" and at the first three "." of each side, converting left to right;
// the first octet text that does not convert ends the parse with its error.
TRangeEntry ParseRangeLine(std::string_view line);

// A range as it is stored: two addresses of 32 bits, the leftmost octet most significant, each
// octet as the low 8 bits of its typed value.
struct TStoredRange {
    std::uint32_t Start = 0;
    std::uint32_t End = 0;

    friend bool operator==(const TStoredRange&, const TStoredRange&) = default;
};

TStoredRange StoredRange(const TRangeEntry& entry) noexcept;

// The stored form of a range line: the same value, and the same EConvertError, as
// StoredRange(ParseRangeLine(line)). Lines of plain decimal octets take a shorter way there.
TStoredRange ParseStoredRange(std::string_view line);

} // namespace rangefile
