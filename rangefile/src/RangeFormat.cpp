// Encoding and decoding of range file headers and records.
#include "rangefile/RangeFormat.h"

#include <cstdio>

namespace rangefile {

namespace {

constexpr TRangeFileHeader HeaderTemplate = {0x11, 0x03, 0x00, 0x00, 0x00, 0x00};
constexpr std::size_t CountByteOffset = 2;
constexpr std::size_t StartOffset = 4;
constexpr std::size_t EndOffset = 8;
constexpr std::array<std::size_t, 6> RecordFixedOffsets = {0, 1, 2, 3, 12, 13};
constexpr std::array<std::uint8_t, 2> RecordTerminator = {0x0D, 0x0A};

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
