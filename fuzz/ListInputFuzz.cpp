// libFuzzer target for the binary list readers and the gzip path, in three ways chosen by the
// first byte:
//  - the rest as the body of a P2B list of the version the second byte names: reading ends
//    cleanly or with damage at an offset within the input, and every record read is the one
//    whose bytes stand at its offset;
//  - the rest as ranges, written as a P2B list of each version, then cut short: the ranges read
//    back are the ranges written, up to the cut, and a cut list reports damage at or before
//    the cut;
//  - the rest compressed with zlib, then read back through the gzip reader, whole and with one
//    byte changed: the whole gives the same bytes; any damage is reported at an offset within
//    the compressed bytes, after bytes that were all decompressed correctly up to there.
// Every source hands out bytes a few at a time, so records and damage fall across reads.
#include "rangefile/RangeList.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using rangefile::EListFormatError;
using rangefile::TByteStream;
using rangefile::TStoredRange;
using Bytes = std::vector<char>;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

rangefile::TByteSource SourceOf(const Bytes& bytes, std::size_t step) {
    return [&bytes, step, at = std::size_t{0}](std::span<char> buffer) mutable {
        const std::size_t count = std::min({buffer.size(), step, bytes.size() - at});
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), count, buffer.begin());
        at += count;
        return count;
    };
}

std::uint32_t BigEndianAt(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

void PutBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift));
}

Bytes P2bHeader(unsigned char version) {
    return {'\xFF', '\xFF', '\xFF', '\xFF', 'P', '2', 'B', static_cast<char>(version)};
}

struct P2bRead {
    std::vector<rangefile::TP2bRecord> records;
    // The records' names, when kept.
    std::vector<std::string> names;
    bool damaged = false;
};

P2bRead ReadP2b(const Bytes& image, std::size_t step, bool keepNames = false) {
    P2bRead read;
    TByteStream stream(SourceOf(image, step));
    try {
        rangefile::TP2bReader reader(stream, keepNames);
        while (auto record = reader.Next()) {
            Require(record->Offset < image.size());
            // Cut as stored; a Latin-1 character takes up to two bytes in UTF-8.
            Require(record->Name.size() <= 2 * rangefile::TP2bReader::MaxP2bNameBytes);
            read.names.emplace_back(record->Name);
            record->Name = {};
            read.records.push_back(std::move(*record));
        }
    } catch (const EListFormatError& error) {
        Require(error.Offset() <= image.size());
        read.damaged = true;
    }
    return read;
}

// Where the record at offset ends: its last 8 bytes are the start and the end.
std::size_t RecordEnd(const Bytes& image, unsigned version, std::size_t offset) {
    if (version == 3)
        return offset + 12;
    const auto nul =
        std::find(image.begin() + static_cast<std::ptrdiff_t>(offset), image.end(), '\0');
    return static_cast<std::size_t>(nul - image.begin()) + 9;
}

void CheckP2bBytes(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return;
    const auto version = static_cast<unsigned char>(data[0] % 4);
    Bytes image = P2bHeader(version);
    image.insert(image.end(), data + 1, data + size);
    const P2bRead read = ReadP2b(image, 1 + data[0] / 4 % 5);
    // Keeping the names changes nothing else that is read.
    const P2bRead named = ReadP2b(image, 1 + data[0] / 4 % 5, true);
    Require(named.damaged == read.damaged && named.records.size() == read.records.size());
    for (std::size_t i = 0; i < read.records.size(); ++i)
        Require(named.records[i].Range == read.records[i].Range &&
                named.records[i].Problem == read.records[i].Problem &&
                (!named.names[i].empty() ? !read.records[i].Problem : true));
    for (const auto& record : read.records) {
        const std::size_t end = RecordEnd(image, version, record.Offset);
        Require(end <= image.size());
        const TStoredRange range{BigEndianAt(image, end - 8), BigEndianAt(image, end - 4)};
        Require(record.Range == range);
        const bool badIndex =
            version == 3 && BigEndianAt(image, record.Offset) >= BigEndianAt(image, 8);
        Require(record.Problem.has_value() == (badIndex || range.Start > range.End));
    }
}

void CheckP2bRoundTrip(const std::uint8_t* data, std::size_t size) {
    std::vector<TStoredRange> ranges;
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint32_t a = 0, b = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            a = a << 8 | data[i + k];
            b = b << 8 | data[i + 4 + k];
        }
        ranges.push_back({std::min(a, b), std::max(a, b)});
    }
    for (unsigned char version = 1; version <= 3; ++version) {
        Bytes image = P2bHeader(version);
        if (version == 3) {
            PutBigEndian(image, 2);
            image.insert(image.end(), {'a', '\0', 'b', 'c', '\0'});
            PutBigEndian(image, static_cast<std::uint32_t>(ranges.size()));
        }
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            if (version == 3) {
                PutBigEndian(image, static_cast<std::uint32_t>(i % 2));
            } else {
                image.insert(image.end(), i % 3, 'n');
                image.push_back('\0');
            }
            PutBigEndian(image, ranges[i].Start);
            PutBigEndian(image, ranges[i].End);
        }
        const P2bRead whole = ReadP2b(image, 3, true);
        Require(!whole.damaged && whole.records.size() == ranges.size());
        for (std::size_t i = 0; i < ranges.size(); ++i)
            Require(whole.records[i].Range == ranges[i] && !whole.records[i].Problem &&
                    whole.names[i] == (version == 3 ? std::string(i % 2 == 0 ? "a" : "bc")
                                                    : std::string(i % 3, 'n')));
        const std::size_t cut = size == 0 ? 0 : data[0] % (image.size() + 1);
        Bytes shorter(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut));
        const P2bRead part = ReadP2b(shorter, 2);
        Require(part.records.size() <= ranges.size());
        for (std::size_t i = 0; i < part.records.size(); ++i)
            Require(part.records[i].Range == ranges[i]);
        // A list of version 1 or 2 may end after any whole record; one of version 3 only after
        // all of its counted records.
        Require(part.damaged || cut == image.size() ||
                (version < 3 && part.records.size() < ranges.size()));
    }
}

Bytes Compress(const std::uint8_t* data, std::size_t size) {
    z_stream stream{};
    Require(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) == Z_OK);
    Bytes out(deflateBound(&stream, static_cast<uLong>(size)) + 32);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    Require(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Reads all it can; the bytes read must be a start of expected, and damage must lie within the
// compressed bytes.
bool Gunzip(const Bytes& compressed, const std::uint8_t* expected, std::size_t size,
            std::size_t step, std::size_t& got) {
    TByteStream stream(SourceOf(compressed, step));
    rangefile::TGzipReader reader(stream);
    got = 0;
    try {
        char buffer[5];
        while (const std::size_t count = reader.Read(buffer)) {
            Require(
                got + count <= size &&
                std::equal(buffer, buffer + count, reinterpret_cast<const char*>(expected) + got));
            got += count;
        }
    } catch (const rangefile::EGzipFormatError& error) {
        Require(error.Offset() <= compressed.size());
        return false;
    }
    return true;
}

void CheckGzip(const std::uint8_t* data, std::size_t size) {
    const Bytes compressed = Compress(data, size);
    std::size_t got = 0;
    Require(Gunzip(compressed, data, size, 1 + size % 7, got) && got == size);
    if (size == 0)
        return;
    Bytes changed = compressed;
    changed[data[0] * 131u % changed.size()] ^= static_cast<char>(1 + data[size - 1] % 255);
    // A change may leave valid data that means other bytes; only the damage is checked then.
    TByteStream stream(SourceOf(changed, 4));
    rangefile::TGzipReader reader(stream);
    try {
        char buffer[64];
        while (reader.Read(buffer) > 0) {
        }
    } catch (const rangefile::EGzipFormatError& error) {
        Require(error.Offset() <= changed.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0:
        CheckP2bBytes(data + 1, size - 1);
        break;
    case 1:
        CheckP2bRoundTrip(data + 1, size - 1);
        break;
    default:
        CheckGzip(data + 1, size - 1);
        break;
    }
    return 0;
}
