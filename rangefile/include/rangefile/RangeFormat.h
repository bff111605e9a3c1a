// The binary layout of a range file: a 6-byte header, then one 14-byte record per range.
//
//   header: 11 03 <count mod 256> 00 00 00
//   record: 00 00 00 00 <start, 32-bit LE> <end, 32-bit LE> 0D 0A
//
// The format alone: how a TStoredRange (RangeLine.h) becomes bytes and back. How a range list
// reaches a file is RangeFile.h's business.
#pragma once

#include "rangefile/ByteStream.h"
#include "rangefile/RangeLine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rangefile {

inline constexpr std::size_t RangeFileHeaderSize = 6;
inline constexpr std::size_t RangeRecordSize = 14;

using TRangeFileHeader = std::array<std::uint8_t, RangeFileHeaderSize>;
using TRangeRecord = std::array<std::uint8_t, RangeRecordSize>;

inline constexpr std::size_t RecordStartOffset = 4;
inline constexpr std::size_t RecordEndOffset = 8;

// The header counts the lines modulo 256: a longer list still gets all its records.
TRangeFileHeader EncodeRangeFileHeader(std::size_t lineCount) noexcept;

// Defined here so that they are inlined: a save encodes millions of records, and a call costs
// more than the record's bytes. The first writes the record where it is to go.
constexpr void EncodeRangeRecord(const TStoredRange& range,
                                 std::span<std::uint8_t, RangeRecordSize> record) noexcept {
    for (std::size_t i = 0; i < 4; ++i) {
        record[i] = 0;
        record[RecordStartOffset + i] = static_cast<std::uint8_t>(range.Start >> (8 * i));
        record[RecordEndOffset + i] = static_cast<std::uint8_t>(range.End >> (8 * i));
    }
    record[12] = 0x0D;
    record[13] = 0x0A;
}

constexpr TRangeRecord EncodeRangeRecord(const TStoredRange& range) noexcept {
    TRangeRecord record{};
    EncodeRangeRecord(range, record);
    return record;
}

// Whether the input is a range file, told from its first bytes without taking them: the header
// and the fixed bytes of the first record as far as the input reaches (the header alone as the
// whole input is an empty range file). Looks past
// the header only when the header is there, so a text input on a pipe never waits for more than
// its first 6 bytes here.
bool IsRangeFile(TByteStream& stream);

// A byte image that is not a well-formed range file, with the offset of the first problem.
class ERangeFileFormatError : public EFormatError {
public:
    using EFormatError::EFormatError;
};

// Reads a range file as a stream, one record at a time, in memory that does not grow with the
// file. The constructor checks the header. When the file's size is known, a size that does not
// fit whole records, or a count byte that does not fit their number, is reported there too,
// before any record; otherwise at the end, after the records before it. Every record's fixed
// bytes are checked as it is read. Problems throw ERangeFileFormatError.
class TRangeFileReader {
public:
    TRangeFileReader(TByteSource source, std::optional<std::uint64_t> size);

    // The next range; nothing after the last.
    std::optional<TStoredRange> Next();

    // The next ranges into the start of ranges, as many as have been read and fit, at least one
    // unless the file has ended (0); checked as Next() checks them. Reads only when no whole
    // record is buffered, so the records before a read that may wait can be handled first; a
    // damaged record throws once the records before it have been handed out.
    std::size_t NextMany(std::span<TStoredRange> ranges);

private:
    void CheckEnd(std::uint64_t records, std::size_t rest) const;

    TByteStream stream_;
    std::uint8_t countByte_ = 0;
    std::uint64_t records_ = 0;
};

// Reads back a whole range file image, checking every fixed byte, the size and the count byte.
std::vector<TStoredRange> DecodeRangeFile(std::span<const std::uint8_t> bytes);

} // namespace rangefile
