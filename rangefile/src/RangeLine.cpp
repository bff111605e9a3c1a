// Integer conversion and the cutting of a range line into its octet texts, and their stored form.
#include "rangefile/RangeLine.h"

#include <optional>

namespace rangefile {

// Built by appending: GCC 12 at -O3 warns wrongly (-Wrestrict) about "'" + std::string(text).
std::string ConvertErrorMessage(std::string_view shownText) {
    constexpr std::string_view suffix = "' is not a valid integer value";
    std::string message;
    message.reserve(1 + shownText.size() + suffix.size());
    message.append(1, '\'').append(shownText).append(suffix);
    return message;
}

EConvertError::EConvertError(std::string_view text)
    : Exception(ConvertErrorMessage(text)), text_(text) {}

namespace {

[[noreturn]] void Fail(std::string_view text) {
    throw EConvertError(text);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsHexPrefix(char c) {
    return c == '$' || c == 'x' || c == 'X';
}

std::int32_t ConvertHex(std::string_view text, std::string_view digits) {
    if (digits.empty())
        Fail(text);
    std::uint32_t value = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0 || value > 0x0FFFFFFFu)
            Fail(text);
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t ConvertDecimal(std::string_view text, std::string_view digits, bool negative) {
    if (digits.empty())
        Fail(text);
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || value > 214748364)
            Fail(text);
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        Fail(text);
    return static_cast<std::int32_t>(value);
}

// Takes the octet text before the next "." and leaves what follows it. Without a "." the text
// is empty, which never converts.
std::string_view TakeOctetText(std::string_view& part) {
    const auto dot = part.find('.');
    if (dot == std::string_view::npos)
        return {};
    const auto text = part.substr(0, dot);
    part.remove_prefix(dot + 1);
    return text;
}

std::array<std::int32_t, 4> ParseAddress(std::string_view part) {
    std::array<std::int32_t, 4> octets{};
    for (std::size_t i = 0; i < 3; ++i)
        octets[i] = ConvertOctet(TakeOctetText(part));
    octets[3] = ConvertOctet(part);
    return octets;
}

} // namespace

std::int32_t ConvertOctet(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    if (rest.empty())
        Fail(text);

    const char first = rest.front();
    if (first == '-' || first == '+')
        return ConvertDecimal(text, rest.substr(1), first == '-');
    if (IsHexPrefix(first))
        return ConvertHex(text, rest.substr(1));
    if (first == '0' && rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X'))
        return ConvertHex(text, rest.substr(2));
    return ConvertDecimal(text, rest, false);
}

TRangeEntry ParseRangeLine(std::string_view line) {
    const auto dash = line.find('-');
    const auto start = dash == std::string_view::npos ? std::string_view{} : line.substr(0, dash);
    const auto end = dash == std::string_view::npos ? line : line.substr(dash + 1);

    TRangeEntry entry;
    entry.StartOctets = ParseAddress(start);
    entry.EndOctets = ParseAddress(end);
    return entry;
}

namespace {

std::uint32_t Address(const std::array<std::int32_t, 4>& octets) {
    std::uint32_t address = 0;
    for (std::int32_t octet : octets)
        address = (address << 8) | (static_cast<std::uint32_t>(octet) & 0xFFu);
    return address;
}

// "a.b.c.d-e.f.g.h" with one to three decimal digits in each octet, read in one pass. Any other
// text, an octet of more digits included, is left to the full conversion rules.
std::optional<TStoredRange> PlainStoredRange(std::string_view line) {
    std::array<std::uint32_t, 2> addresses{};
    std::size_t side = 0;
    std::size_t dots = 0;
    std::size_t digits = 0;
    std::uint32_t value = 0;
    for (const char c : line) {
        if (c >= '0' && c <= '9') {
            if (++digits > 3)
                return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            continue;
        }
        const bool octetEnds = (c == '.' && dots < 3) || (c == '-' && dots == 3 && side == 0);
        if (!octetEnds || digits == 0)
            return std::nullopt;
        addresses[side] = (addresses[side] << 8) | (value & 0xFFu);
        value = 0;
        digits = 0;
        if (c == '.') {
            ++dots;
        } else {
            dots = 0;
            side = 1;
        }
    }
    if (side == 0 || dots < 3 || digits == 0)
        return std::nullopt;
    return TStoredRange{addresses[0], (addresses[1] << 8) | (value & 0xFFu)};
}

} // namespace

TStoredRange StoredRange(const TRangeEntry& entry) noexcept {
    return {Address(entry.StartOctets), Address(entry.EndOctets)};
}

TStoredRange ParseStoredRange(std::string_view line) {
    if (const auto plain = PlainStoredRange(line))
        return *plain;
    return StoredRange(ParseRangeLine(line));
}

} // namespace rangefile
