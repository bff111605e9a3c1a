// Range lists as they arrive from elsewhere, recognised by their first bytes rather than their
// names: gzip (decompressed as it is read), the binary P2B block-list format (versions 1 to 3),
// or text lines for ImportRangeLine. Everything is read as a stream, in memory that does not
// grow with the list.
#pragma once

#include "rangefile/ByteStream.h"
#include "rangefile/RangeFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rangefile {

// Damage in a binary input, with the byte offset where it lies.
class EListFormatError : public EFormatError {
public:
    using EFormatError::EFormatError;
};

// Damage in gzip data, at an offset in the compressed bytes.
class EGzipFormatError : public EListFormatError {
public:
    using EListFormatError::EListFormatError;
};

enum class TListFormat { Gzip, P2b, Text };

// The longest start of an input that RecognizeList looks at.
inline constexpr std::size_t ListMagicSize = 8;

// gzip by its magic 1F 8B, P2B by FF FF FF FF "P2B", anything else is text.
TListFormat RecognizeList(std::span<const char> start) noexcept;

// The decompressed bytes of gzip data, member after member as zcat reads them. Damage (a broken
// or cut-short stream, bytes after the last member that start no member) throws
// EGzipFormatError with its offset in the compressed data, once every byte before it has been
// handed out.
class TGzipReader {
public:
    explicit TGzipReader(TByteStream& compressed);
    ~TGzipReader();
    TGzipReader(const TGzipReader&) = delete;
    TGzipReader& operator=(const TGzipReader&) = delete;

    // As a TByteSource.
    std::size_t Read(std::span<char> buffer);

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// One range of a P2B list, with the offset of its record. Problem is set for a record that
// reads but can't count: a start above its end, or a name index outside the name table.
struct TP2bRecord {
    TStoredRange Range;
    std::uint64_t Offset = 0;
    std::optional<std::string> Problem;
    // In UTF-8 (version 1's Latin-1 converted), when the reader keeps names; valid until the
    // next record is read.
    std::string_view Name;
};

// Reads a P2B list: the header FF FF FF FF "P2B" and a version byte, all numbers big-endian.
// Versions 1 and 2 (Latin-1 and UTF-8 names) repeat a NUL-terminated name, the start and the
// end until the input ends. Version 3 has a count of names and the NUL-terminated names, then a
// count of records, each a name index, the start and the end. Names are kept only when asked
// for, each cut to MaxP2bNameBytes bytes as stored. Damage that stops the reading (an unknown
// version, an input cut short, bytes after the last record of version 3) throws EListFormatError.
class TP2bReader {
public:
    static constexpr std::size_t MaxP2bNameBytes = 255;

    // Reads the header and, for version 3, the name table.
    explicit TP2bReader(TByteStream& stream, bool keepNames = false);

    // The next record; nothing after the last.
    std::optional<TP2bRecord> Next();

private:
    TByteStream& stream_;
    int version_ = 0;
    std::uint32_t names_ = 0;
    std::uint32_t records_ = 0;
    std::uint32_t recordsLeft_ = 0;
    bool keepNames_;
    // Version 3's name table, or the name of the last record.
    std::vector<std::string> keptNames_;
    std::string name_;
};

} // namespace rangefile
