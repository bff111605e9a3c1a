// Encoding and decoding of range file headers and records.
#include "rangefile/RangeFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace rangefile {

namespace {

constexpr TRangeFileHeader HeaderTemplate = {0x11, 0x03, 0x00, 0x00, 0x00, 0x00};
constexpr std::size_t CountByteOffset = 2;
constexpr std::array<std::size_t, 6> RecordFixedOffsets = {0, 1, 2, 3, 12, 13};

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

[[noreturn]] void FailByte(std::uint64_t offset, const char* what, unsigned found,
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

namespace {

// Where the first of the header's fixed bytes that is wrong, or missing, lies in bytes; nothing
// when they are all there and right. The count byte may hold anything.
std::optional<std::size_t> WrongHeaderByte(std::span<const char> bytes) {
    for (std::size_t i = 0; i < RangeFileHeaderSize; ++i)
        if (i != CountByteOffset &&
            (i >= bytes.size() || static_cast<std::uint8_t>(bytes[i]) != HeaderTemplate[i]))
            return i;
    return std::nullopt;
}

std::uint64_t RecordOffset(std::uint64_t index) {
    return RangeFileHeaderSize + index * RangeRecordSize;
}

// The fixed bytes of every record, made once: find and dump check millions of records.
const TRangeRecord BlankRecord = EncodeRangeRecord({});

} // namespace

bool IsRangeFile(TByteStream& stream) {
    if (WrongHeaderByte(stream.Peek(RangeFileHeaderSize)))
        return false;
    // A first record cut short is still one, as far as its fixed bytes go: the reader then
    // reports where the file ends.
    const auto start = stream.Peek(RangeFileHeaderSize + RangeRecordSize);
    for (std::size_t i : RecordFixedOffsets)
        if (RangeFileHeaderSize + i < start.size() &&
            static_cast<std::uint8_t>(start[RangeFileHeaderSize + i]) != BlankRecord[i])
            return false;
    return true;
}

TRangeFileReader::TRangeFileReader(TByteSource source, std::optional<std::uint64_t> size)
    : stream_(std::move(source)) {
    const auto bytes = stream_.Peek(RangeFileHeaderSize);
    const auto* const header = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (const auto wrong = WrongHeaderByte(bytes)) {
        if (*wrong >= bytes.size())
            throw ERangeFileFormatError(bytes.size(), "file ends inside the header");
        FailByte(*wrong, "header byte", header[*wrong], HeaderTemplate[*wrong]);
    }
    countByte_ = header[CountByteOffset];
    stream_.Take(RangeFileHeaderSize);
    if (size && *size >= RangeFileHeaderSize) {
        const std::uint64_t body = *size - RangeFileHeaderSize;
        CheckEnd(body / RangeRecordSize, static_cast<std::size_t>(body % RangeRecordSize));
    }
}

// A file whose records have ended: rest is what follows the last whole record.
void TRangeFileReader::CheckEnd(std::uint64_t records, std::size_t rest) const {
    const bool countFits = (records & 0xFFu) == countByte_;
    if (rest != 0 && countFits)
        throw ERangeFileFormatError(RecordOffset(records), std::to_string(rest) +
                                                               (rest == 1 ? " byte" : " bytes") +
                                                               " after the last record");
    if (rest != 0)
        throw ERangeFileFormatError(RecordOffset(records),
                                    "file ends inside record " + std::to_string(records + 1) +
                                        " (" + std::to_string(rest) + " of " +
                                        std::to_string(RangeRecordSize) + " bytes)");
    if (!countFits)
        FailByte(CountByteOffset, "count byte", countByte_, static_cast<unsigned>(records));
}

std::optional<TStoredRange> TRangeFileReader::Next() {
    const auto bytes = stream_.Peek(RangeRecordSize);
    if (bytes.size() < RangeRecordSize) {
        CheckEnd(records_, bytes.size());
        return std::nullopt;
    }
    const std::span record(reinterpret_cast<const std::uint8_t*>(bytes.data()), RangeRecordSize);
    for (std::size_t i : RecordFixedOffsets)
        if (record[i] != BlankRecord[i])
            FailByte(RecordOffset(records_) + i, "record byte", record[i], BlankRecord[i]);
    const TStoredRange range{GetLittleEndian(record, RecordStartOffset),
                             GetLittleEndian(record, RecordEndOffset)};
    stream_.Take(RangeRecordSize);
    ++records_;
    return range;
}

std::size_t TRangeFileReader::NextMany(std::span<TStoredRange> ranges) {
    if (ranges.empty())
        return 0;
    std::span<const char> bytes = stream_.Buffered();
    if (bytes.size() < RangeRecordSize) {
        const auto range = Next();
        if (!range)
            return 0;
        ranges[0] = *range;
        return 1;
    }
    const std::size_t most = std::min(ranges.size(), bytes.size() / RangeRecordSize);
    const auto* record = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t count = 0;
    for (; count < most; ++count, record += RangeRecordSize) {
        std::uint32_t zeros = 0;
        std::memcpy(&zeros, record, sizeof zeros);
        if (zeros != 0 || record[12] != 0x0D || record[13] != 0x0A)
            break;
        ranges[count] = {GetLittleEndian({record, RangeRecordSize}, RecordStartOffset),
                         GetLittleEndian({record, RangeRecordSize}, RecordEndOffset)};
    }
    stream_.Take(count * RangeRecordSize);
    records_ += count;
    // The first record is damaged: Next() says where.
    if (count == 0)
        Next();
    return count;
}

std::vector<TStoredRange> DecodeRangeFile(std::span<const std::uint8_t> bytes) {
    TRangeFileReader reader(
        [&bytes](std::span<char> buffer) {
            const std::size_t size = std::min(buffer.size(), bytes.size());
            std::copy_n(reinterpret_cast<const char*>(bytes.data()), size, buffer.data());
            bytes = bytes.subspan(size);
            return size;
        },
        bytes.size());
    std::vector<TStoredRange> ranges;
    while (const auto range = reader.Next())
        ranges.push_back(*range);
    return ranges;
}

} // namespace rangefile
