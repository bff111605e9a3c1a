// Encoding and decoding of range file headers and records.
#include "rangefile/RangeFormat.h"

#include <cstdio>
#include <optional>

namespace rangefile {

namespace {

constexpr TRangeFileHeader HeaderTemplate = {0x11, 0x03, 0x00, 0x00, 0x00, 0x00};
constexpr std::size_t CountByteOffset = 2;
constexpr std::size_t StartOffset = 4;
constexpr std::size_t EndOffset = 8;
constexpr std::array<std::size_t, 6> RecordFixedOffsets = {0, 1, 2, 3, 12, 13};
constexpr std::array<std::uint8_t, 2> RecordTerminator = {0x0D, 0x0A};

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

void PutLittleEndian(TRangeRecord& record, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

[[noreturn]] void FailByte(std::size_t offset, const char* what, unsigned found,
                           unsigned expected) {
    throw ERangeFileFormatError(offset, std::string(what) + " is " + Hex(found) + ", expected " +
                                            Hex(expected));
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

TRangeFileHeader EncodeRangeFileHeader(std::size_t lineCount) noexcept {
    TRangeFileHeader header = HeaderTemplate;
    header[CountByteOffset] = static_cast<std::uint8_t>(lineCount & 0xFFu);
    return header;
}

TRangeRecord EncodeRangeRecord(const TStoredRange& range) noexcept {
    TRangeRecord record{};
    PutLittleEndian(record, StartOffset, range.Start);
    PutLittleEndian(record, EndOffset, range.End);
    record[12] = RecordTerminator[0];
    record[13] = RecordTerminator[1];
    return record;
}

ERangeFileFormatError::ERangeFileFormatError(std::size_t offset, const std::string& problem)
    : Exception("offset " + std::to_string(offset) + ": " + problem), offset_(offset) {}

std::vector<TStoredRange> DecodeRangeFile(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < RangeFileHeaderSize; ++i) {
        if (i == CountByteOffset)
            continue;
        if (i >= bytes.size())
            throw ERangeFileFormatError(bytes.size(), "file ends inside the header");
        if (bytes[i] != HeaderTemplate[i])
            FailByte(i, "header byte", bytes[i], HeaderTemplate[i]);
    }
    const std::size_t body = bytes.size() - RangeFileHeaderSize;
    const std::size_t count = body / RangeRecordSize;
    if (body % RangeRecordSize != 0)
        throw ERangeFileFormatError(RangeFileHeaderSize + count * RangeRecordSize,
                                    "file ends inside a record (" +
                                        std::to_string(body % RangeRecordSize) + " of " +
                                        std::to_string(RangeRecordSize) + " bytes)");
    if (bytes[CountByteOffset] != (count & 0xFFu))
        FailByte(CountByteOffset, "count byte", bytes[CountByteOffset],
                 static_cast<unsigned>(count));

    std::vector<TStoredRange> ranges;
    ranges.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        const auto record =
            bytes.subspan(RangeFileHeaderSize + n * RangeRecordSize, RangeRecordSize);
        const TRangeRecord expected = EncodeRangeRecord({});
        for (std::size_t i : RecordFixedOffsets)
            if (record[i] != expected[i])
                FailByte(RangeFileHeaderSize + n * RangeRecordSize + i, "record byte", record[i],
                         expected[i]);
        ranges.push_back(
            {GetLittleEndian(record, StartOffset), GetLittleEndian(record, EndOffset)});
    }
    return ranges;
}

} // namespace rangefile
