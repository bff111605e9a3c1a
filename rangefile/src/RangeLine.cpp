// Integer conversion and the cutting of a range line into its octet texts, and their stored form.
#include "rangefile/RangeLine.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where the digits, dots and dashes of a line lie, a bit for each of its bytes.
struct TByteClasses {
    std::uint32_t Digits = 0;
    std::uint32_t Dots = 0;
    std::uint32_t Dashes = 0;
};

// The classes of 16 bytes, placed from bit shift on.
void ClassifyBytes(const char* bytes, unsigned shift, TByteClasses& classes) {
#if defined(__SSE2__)
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i digit = _mm_sub_epi8(chunk, _mm_set1_epi8('0'));
    const auto bits = [shift](__m128i matches) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(matches)) << shift;
    };
    classes.Digits |= bits(_mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit));
    classes.Dots |= bits(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('.')));
    classes.Dashes |= bits(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('-')));
#else
    for (unsigned i = 0; i < 16; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        classes.Digits |= std::uint32_t{byte >= '0' && byte <= '9'} << (shift + i);
        classes.Dots |= std::uint32_t{byte == '.'} << (shift + i);
        classes.Dashes |= std::uint32_t{byte == '-'} << (shift + i);
    }
#endif
}

// "a.b.c.d-e.f.g.h" with one to three decimal digits in each octet. Any other text, an octet of
// more digits included, is left to the full conversion rules (false). Most lines of a long list are
// plain, and their octets' lengths vary at random, so they are read without a branch on any
// byte: where the separators lie, then each octet from the three bytes before its end.
bool PlainStoredRange(std::string_view line, TStoredRange& range) {
    constexpr std::size_t shortest = 15;
    constexpr std::size_t longest = 31;
    const std::size_t size = line.size();
    if (size < shortest || size > longest)
        return false;
    // The line after three zero bytes, so that the first octet too has three bytes before its
    // end, and zeros after it; placed by two overlapping copies rather than a byte loop.
    constexpr std::size_t before = 3;
    char bytes[before + 32]{};
    char* const text = bytes + before;
    const std::size_t piece = size >= 16 ? 16 : 8;
    std::memcpy(text, line.data(), piece);
    std::memcpy(text + size - piece, line.data() + size - piece, piece);
    // The classes come from the line itself where it has 16 bytes: the copies just stored can't
    // be read back whole at once without a stall.
    TByteClasses classes;
    const auto tail = static_cast<unsigned>(size - 16);
    if (size >= 16) {
        ClassifyBytes(line.data(), 0, classes);
        ClassifyBytes(line.data() + tail, tail, classes);
    } else {
        ClassifyBytes(text, 0, classes);
    }
    // The end of each octet: its separator, and the line's end for the last. Without
    // separators enough, the ends lie past the line, still inside the bytes.
    std::uint32_t separators = classes.Dots | classes.Dashes;
    std::array<std::uint32_t, 9> ends{};
    for (std::size_t i = 0; i < 7; ++i) {
        ends[i + 1] = std::min(static_cast<std::uint32_t>(std::countr_zero(separators)), 31u);
        separators &= separators - 1;
    }
    ends[8] = static_cast<std::uint32_t>(size);
    // Only digits and exactly seven separators, the fourth of them a dash.
    bool plain =
        ((classes.Digits | classes.Dots | classes.Dashes) == (std::uint32_t{1} << size) - 1) &&
        separators == 0 && ends[7] < size && classes.Dashes == std::uint32_t{1} << ends[4];
    const auto octet = [&text, &ends, &plain](std::size_t index) {
        const std::uint32_t end = ends[index + 1];
        const std::uint32_t length = end - (index == 0 ? 0 : ends[index] + 1);
        plain &= length - 1 < 3;
        const auto digit = [&text, end](std::uint32_t back) {
            return static_cast<std::uint32_t>(
                text[static_cast<std::ptrdiff_t>(end) - static_cast<std::ptrdiff_t>(back)] - '0');
        };
        const std::uint32_t tens = length >= 2;
        const std::uint32_t hundreds = length >= 3;
        return (digit(1) + tens * 10 * digit(2) + hundreds * 100 * digit(3)) & 0xFFu;
    };
    range.Start = octet(0) << 24 | octet(1) << 16 | octet(2) << 8 | octet(3);
    range.End = octet(4) << 24 | octet(5) << 16 | octet(6) << 8 | octet(7);
    return plain;
}

} // namespace

TStoredRange StoredRange(const TRangeEntry& entry) noexcept {
    return {Address(entry.StartOctets), Address(entry.EndOctets)};
}

TStoredRange ParseStoredRange(std::string_view line) {
    TStoredRange range;
    if (PlainStoredRange(line, range))
        return range;
    return StoredRange(ParseRangeLine(line));
}

} // namespace rangefile
