// The block lists of BitTorrent clients. The names in them are a checked identifier
// (IdentifierProblem) or names that CleanedName has cleaned, so they hold nothing that their
// parsers split on: no ":" (P2P), no "," (DAT), no "#" and no control byte.
#include "export/BlockList.h"

#include "rangefile/AddressText.h"

#include <array>
#include <cstdint>

namespace vantrel::cli {

using rangefile::TStoredRange;

namespace {

// "aaa.bbb.ccc.ddd": DAT readers expect every octet of three digits.
void AppendPaddedAddress(std::string& out, std::uint32_t address) {
    std::array<char, 15> text{};
    for (int octet = 0; octet < 4; ++octet) {
        const std::uint32_t value = (address >> (24 - 8 * octet)) & 0xFF;
        char* digits = text.data() + 4 * octet;
        digits[0] = static_cast<char>('0' + value / 100);
        digits[1] = static_cast<char>('0' + value / 10 % 10);
        digits[2] = static_cast<char>('0' + value % 10);
        if (octet < 3)
            digits[3] = '.';
    }
    out.append(text.data(), text.size());
}

// Big-endian, as every number of a P2B list.
void AppendNumber(std::string& out, std::uint32_t number) {
    const char bytes[] = {static_cast<char>(number >> 24), static_cast<char>(number >> 16),
                          static_cast<char>(number >> 8), static_cast<char>(number)};
    out.append(bytes, sizeof bytes);
}

} // namespace

void WriteP2pList(const ExportSettings& settings, const ExportRanges& ranges, ExportOut& out) {
    ranges.ForEachNamed([&](const TStoredRange& range, std::uint32_t name) {
        std::string& text = out.Text();
        text += ranges.Name(name, settings);
        text += ':';
        rangefile::AppendRangeLine(text, range);
        out.Chunk();
    });
}

// Level 000 blocks: levels above 127 allow their range instead.
void WriteDatList(const ExportSettings& settings, const ExportRanges& ranges, ExportOut& out) {
    ranges.ForEachNamed([&](const TStoredRange& range, std::uint32_t name) {
        std::string& text = out.Text();
        AppendPaddedAddress(text, range.Start);
        text += " - ";
        AppendPaddedAddress(text, range.End);
        text += " , 000 , ";
        text += ranges.Name(name, settings);
        text += '\n';
        out.Chunk();
    });
}

// Version 3 stores each name once, in a table that the ranges name by index; an empty list has
// no names.
void WriteP2bList(const ExportSettings& settings, const ExportRanges& ranges, ExportOut& out) {
    const std::size_t count = ranges.Count();
    const std::size_t names = count == 0 ? 0 : ranges.NameCount();
    std::string& text = out.Text();
    text.append("\xFF\xFF\xFF\xFFP2B\x03", 8);
    AppendNumber(text, static_cast<std::uint32_t>(names));
    for (std::uint32_t name = 0; name < names; ++name) {
        out.Text() += ranges.Name(name, settings);
        out.Text() += '\0';
        out.Chunk();
    }
    AppendNumber(out.Text(), static_cast<std::uint32_t>(count));
    ranges.ForEachNamed([&out](const TStoredRange& range, std::uint32_t name) {
        AppendNumber(out.Text(), name);
        AppendNumber(out.Text(), range.Start);
        AppendNumber(out.Text(), range.End);
        out.Chunk();
    });
}

} // namespace vantrel::cli
