// libFuzzer target for the range file reader behind "vantrel-cli dump", both ways. Any bytes
// either decode, and then encode back to the very same bytes, or are reported as damage at an
// offset within the input. The same bytes read as a range list: the ranges of the lines that
// convert, encoded as build writes them, decode back to the same ranges. As an input of import,
// handed out a few bytes at a time: every well-formed range file is recognised as one, without a
// byte taken; what is recognised starts with the header's fixed bytes; and the records read as a
// stream, before any damage, are the records at the start of the bytes.
#include "rangefile/RangeFile.h"
#include "rangefile/RangeText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace rangefile;
using Bytes = std::vector<std::uint8_t>;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

// The header with the count of ranges, then one record per range, as WriteRangeFile writes them.
Bytes Encode(std::span<const TStoredRange> ranges) {
    const TRangeFileHeader header = EncodeRangeFileHeader(ranges.size());
    Bytes bytes(header.begin(), header.end());
    for (const auto& range : ranges) {
        const TRangeRecord record = EncodeRangeRecord(range);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void CheckDecode(std::span<const std::uint8_t> bytes) {
    try {
        const Bytes again = Encode(DecodeRangeFile(bytes));
        Require(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
    } catch (const ERangeFileFormatError& error) {
        Require(error.Offset() <= bytes.size());
        Require(error.Message().starts_with("offset " + std::to_string(error.Offset()) + ": "));
    }
}

void CheckBuildRoundTrip(std::string_view text) {
    std::vector<TStoredRange> ranges;
    for (const std::string_view line : SplitLines(text)) {
        try {
            ranges.push_back(ParseStoredRange(line));
        } catch (const EConvertError&) {
            // Build writes nothing for a list with such a line; the others still round-trip.
        }
    }
    Require(DecodeRangeFile(Encode(ranges)) == ranges);
}

// What the reader gives record by record, and the offset of the damage that ends it.
struct TRead {
    std::vector<TStoredRange> ranges;
    std::optional<std::uint64_t> damage;
};

// The records handed out many at a time, in spans of a few, are those handed out one at a time,
// up to the same damage.
void CheckManyAtOnce(std::span<const std::uint8_t> bytes, std::size_t step) {
    const auto read = [bytes, step](bool many) {
        TRead result;
        std::span<const std::uint8_t> rest = bytes;
        try {
            TRangeFileReader reader(
                [&rest, step](std::span<char> buffer) {
                    const std::size_t count = std::min({buffer.size(), step, rest.size()});
                    std::copy_n(rest.begin(), count,
                                reinterpret_cast<std::uint8_t*>(buffer.data()));
                    rest = rest.subspan(count);
                    return count;
                },
                {});
            TStoredRange some[5];
            const std::size_t most = 1 + step % 5;
            for (;;) {
                if (!many) {
                    const auto range = reader.Next();
                    if (!range)
                        break;
                    result.ranges.push_back(*range);
                    continue;
                }
                const std::size_t count = reader.NextMany(std::span(some, most));
                if (count == 0)
                    break;
                Require(count <= most);
                result.ranges.insert(result.ranges.end(), some, some + count);
            }
        } catch (const ERangeFileFormatError& error) {
            result.damage = error.Offset();
        }
        return result;
    };
    const TRead single = read(false);
    const TRead many = read(true);
    Require(single.ranges == many.ranges && single.damage == many.damage);
}

void CheckAsInput(std::span<const std::uint8_t> bytes) {
    const std::size_t step = bytes.empty() ? 1 : 1 + bytes[0] % 7;
    const auto source = [bytes, step](std::span<char> buffer) mutable {
        const std::size_t count = std::min({buffer.size(), step, bytes.size()});
        std::copy_n(bytes.begin(), count, reinterpret_cast<std::uint8_t*>(buffer.data()));
        bytes = bytes.subspan(count);
        return count;
    };
    TByteStream stream(source);
    const bool recognised = IsRangeFile(stream);
    Require(stream.Offset() == 0);
    bool wellFormed = true;
    try {
        DecodeRangeFile(bytes);
    } catch (const ERangeFileFormatError&) {
        wellFormed = false;
    }
    Require(!wellFormed || recognised);
    if (!recognised)
        return;
    Require(bytes.size() >= RangeFileHeaderSize && bytes[0] == 0x11 && bytes[1] == 0x03 &&
            bytes[3] == 0 && bytes[4] == 0 && bytes[5] == 0);
    TRangeFileReader reader([&stream](std::span<char> buffer) { return stream.Read(buffer); }, {});
    std::size_t offset = RangeFileHeaderSize;
    try {
        while (const auto range = reader.Next()) {
            Require(offset + RangeRecordSize <= bytes.size());
            const TRangeRecord record = EncodeRangeRecord(*range);
            Require(std::equal(record.begin(), record.end(), bytes.subspan(offset).begin()));
            offset += RangeRecordSize;
        }
        Require(wellFormed);
    } catch (const ERangeFileFormatError& error) {
        Require(!wellFormed && error.Offset() <= bytes.size());
    }
    CheckManyAtOnce(bytes, step);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckDecode({data, size});
    CheckBuildRoundTrip({reinterpret_cast<const char*>(data), size});
    CheckAsInput({data, size});
    return 0;
}
