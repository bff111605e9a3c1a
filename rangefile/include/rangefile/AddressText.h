// Addresses, ranges and CIDR blocks as text. The Put writers write straight into a caller's
// buffer: dump, import, diff and find print millions of lines, so each is made in place from a
// table of the octets' digits, without a call or a temporary string per line. Every writer here
// needs the room its constant names, a few bytes more than it writes, since the digits are copied
// four bytes at a time. The Append and Format functions make the same text in a string, for the
// few lines of a message or a script.
#pragma once

#include "rangefile/RangeLine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace rangefile {

namespace address_text {

// The decimal text of an octet in the first bytes, its length in the last.
using TOctetText = std::array<char, 4>;

inline constexpr std::array<TOctetText, 256> OctetTexts = [] {
    std::array<TOctetText, 256> texts{};
    for (std::size_t octet = 0; octet < texts.size(); ++octet) {
        auto& text = texts[octet];
        char length = 0;
        if (octet >= 100)
            text[static_cast<std::size_t>(length++)] = static_cast<char>('0' + octet / 100);
        if (octet >= 10)
            text[static_cast<std::size_t>(length++)] = static_cast<char>('0' + octet / 10 % 10);
        text[static_cast<std::size_t>(length++)] = static_cast<char>('0' + octet % 10);
        text[3] = length;
    }
    return texts;
}();

// Writes the octet's digits and a fourth byte, which the next character overwrites.
inline char* PutOctet(char* out, std::uint32_t octet) noexcept {
    const TOctetText& text = OctetTexts[octet];
    std::memcpy(out, text.data(), text.size());
    return out + text[3];
}

// The decimal text of an octet and the character after it ("255." fills the first four bytes),
// its length in the fifth: a line's octets are then one copy each, the separators with them.
using TOctetPiece = std::array<char, 8>;

template <char Separator>
inline constexpr std::array<TOctetPiece, 256> OctetPieces = [] {
    std::array<TOctetPiece, 256> pieces{};
    for (std::size_t octet = 0; octet < pieces.size(); ++octet) {
        const TOctetText& text = OctetTexts[octet];
        const auto length = static_cast<std::size_t>(text[3]);
        for (std::size_t i = 0; i < length; ++i)
            pieces[octet][i] = text[i];
        pieces[octet][length] = Separator;
        pieces[octet][4] = static_cast<char>(length + 1);
    }
    return pieces;
}();

// Writes the octet's digits and the separator, and up to four bytes in all; returns the end of
// the separator.
template <char Separator> inline char* PutOctetThen(char* out, std::uint32_t octet) noexcept {
    const TOctetPiece& piece = OctetPieces<Separator>[octet];
    std::memcpy(out, piece.data(), 4);
    return out + piece[4];
}

// Writes "a.b.c.", the first three octets of an address and their dots.
inline char* PutFirstOctets(char* out, std::uint32_t address) noexcept {
    out = PutOctetThen<'.'>(out, address >> 24);
    out = PutOctetThen<'.'>(out, (address >> 16) & 0xFF);
    return PutOctetThen<'.'>(out, (address >> 8) & 0xFF);
}

} // namespace address_text

// Room for PutAddress: 15 characters and the spare byte of the last octet's copy.
inline constexpr std::size_t AddressRoom = 16;

// Room for PutRangeLine: two addresses, the "-" and the line feed taking their spare bytes.
inline constexpr std::size_t RangeLineRoom = 2 * AddressRoom;

// Writes "a.b.c.d", the leftmost octet from the most significant byte; returns its end.
inline char* PutAddress(char* out, std::uint32_t address) noexcept {
    return address_text::PutOctet(address_text::PutFirstOctets(out, address), address & 0xFF);
}

// Writes "a.b.c.d-e.f.g.h" and a line feed; returns its end.
inline char* PutRangeLine(char* out, const TStoredRange& range) noexcept {
    out = address_text::PutFirstOctets(out, range.Start);
    out = address_text::PutOctetThen<'-'>(out, range.Start & 0xFF);
    out = address_text::PutFirstOctets(out, range.End);
    return address_text::PutOctetThen<'\n'>(out, range.End & 0xFF);
}

// Room for PutCidrLine: an address, "/", two digits and the line feed.
inline constexpr std::size_t CidrLineRoom = AddressRoom + 4;

// Writes "a.b.c.d/n" and a line feed, or "a.b.c.d" and a line feed for a prefix of 32 (a single
// address), as firewalls take blocks; returns its end.
inline char* PutCidrLine(char* out, std::uint32_t address, unsigned prefix) noexcept {
    out = PutAddress(out, address);
    if (prefix < 32) {
        *out++ = '/';
        if (prefix >= 10)
            *out++ = static_cast<char>('0' + prefix / 10);
        *out++ = static_cast<char>('0' + prefix % 10);
    }
    *out++ = '\n';
    return out;
}

// Room for PutDecimal: the 20 digits of the largest 64-bit number.
inline constexpr std::size_t DecimalRoom = 20;

// Writes a number in decimal; returns its end.
inline char* PutDecimal(char* out, std::uint64_t value) noexcept {
    char digits[DecimalRoom];
    char* first = digits + DecimalRoom;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const auto length = static_cast<std::size_t>(digits + DecimalRoom - first);
    std::memcpy(out, first, length);
    return out + length;
}

// A CIDR block: the addresses that share the first Prefix bits of Address.
struct TCidrBlock {
    std::uint32_t Address = 0;
    unsigned Prefix = 32;
};

// The largest CIDR block that starts at start and ends at end or before. Taken in turn from a
// range's start, these blocks are the fewest that cover exactly its addresses.
TCidrBlock FirstCidrBlock(std::uint32_t start, std::uint32_t end) noexcept;

// The address after the block's last; nothing after 255.255.255.255.
std::optional<std::uint32_t> AfterCidrBlock(const TCidrBlock& block) noexcept;

// "a.b.c.d", leftmost octet from the most significant byte.
std::string FormatAddress(std::uint32_t address);

// Appends "a.b.c.d".
void AppendAddress(std::string& out, std::uint32_t address);

// Appends "a.b.c.d-e.f.g.h\n".
void AppendRangeLine(std::string& out, const TStoredRange& range);

// Appends "a.b.c.d/n\n", or "a.b.c.d\n" for a single address, as firewalls take blocks.
void AppendCidrLine(std::string& out, const TCidrBlock& block);

} // namespace rangefile
