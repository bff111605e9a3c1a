// The binary layout of a range file: a 6-byte header, then one 14-byte record per range.
//
//   header: 11 03 <count mod 256> 00 00 00
//   record: 00 00 00 00 <start, 32-bit LE> <end, 32-bit LE> 0D 0A
//
// The format alone: how a TStoredRange (RangeLine.h) becomes bytes and back. How a range list
// reaches a file is RangeFile.h's business.
#pragma once

#include "rangefile/RangeLine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rangefile {

inline constexpr std::size_t RangeFileHeaderSize = 6;
inline constexpr std::size_t RangeRecordSize = 14;

using TRangeFileHeader = std::array<std::uint8_t, RangeFileHeaderSize>;
using TRangeRecord = std::array<std::uint8_t, RangeRecordSize>;

// The header counts the lines modulo 256: a longer list still gets all its records.
TRangeFileHeader EncodeRangeFileHeader(std::size_t lineCount) noexcept;
TRangeRecord EncodeRangeRecord(const TStoredRange& range) noexcept;

// A byte image that is not a well-formed range file, with the offset of the first problem.
class ERangeFileFormatError : public Exception {
public:
    ERangeFileFormatError(std::size_t offset, const std::string& problem);

    std::size_t Offset() const noexcept { return offset_; }

private:
    std::size_t offset_;
};

// Reads back a whole range file image, checking every fixed byte, the size and the count byte.
std::vector<TStoredRange> DecodeRangeFile(std::span<const std::uint8_t> bytes);

} // namespace rangefile
