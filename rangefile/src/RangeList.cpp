// The recognition of a list by its first bytes, and the
// P2B reader.
#include "rangefile/RangeList.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rangefile {

namespace {

constexpr std::array<unsigned char, 2> GzipMagic = {0x1F, 0x8B};
constexpr std::array<unsigned char, 7> P2bMagic = {0xFF, 0xFF, 0xFF, 0xFF, 'P', '2', 'B'};

template <std::size_t N>
bool StartsWith(std::span<const char> bytes, const std::array<unsigned char, N>& magic) {
    return bytes.size() >= N && std::memcmp(bytes.data(), magic.data(), N) == 0;
}

std::uint32_t BigEndian(const std::array<char, 4>& bytes) {
    std::uint32_t value = 0;
    for (const char byte : bytes)
        value = value << 8 | static_cast<unsigned char>(byte);
    return value;
}

// Latin-1 to UTF-8: each byte is the code point of the same value.
std::string Latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | byte >> 6);
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

} // namespace

TListFormat RecognizeList(std::span<const char> start) noexcept {
    if (StartsWith(start, GzipMagic))
        return TListFormat::Gzip;
    if (StartsWith(start, P2bMagic))
        return TListFormat::P2b;
    return TListFormat::Text;
}

TP2bReader::TP2bReader(TByteStream& stream, bool keepNames)
    : stream_(stream), keepNames_(keepNames) {
    std::array<char, ListMagicSize> header{};
    if (!stream_.ReadExact(header) || !StartsWith(header, P2bMagic))
        throw EListFormatError(0, "no P2B header");
    version_ = static_cast<unsigned char>(header.back());
    if (version_ < 1 || version_ > 3)
        throw EListFormatError(P2bMagic.size(),
                               "P2B version " + std::to_string(version_) + ", expected 1, 2 or 3");
    if (version_ < 3)
        return;
    std::array<char, 4> count{};
    if (!stream_.ReadExact(count))
        throw EListFormatError(ListMagicSize, "input ends inside the count of names");
    names_ = BigEndian(count);
    for (std::uint32_t name = 0; name < names_; ++name) {
        const std::uint64_t offset = stream_.Offset();
        if (!stream_.SkipPastNul(keepNames_ ? &name_ : nullptr, MaxP2bNameBytes))
            throw EListFormatError(offset, "input ends inside name " + std::to_string(name) +
                                               " of " + std::to_string(names_));
        if (keepNames_)
            keptNames_.push_back(name_);
    }
    const std::uint64_t offset = stream_.Offset();
    if (!stream_.ReadExact(count))
        throw EListFormatError(offset, "input ends inside the count of records");
    records_ = recordsLeft_ = BigEndian(count);
}

std::optional<TP2bRecord> TP2bReader::Next() {
    TP2bRecord record;
    record.Offset = stream_.Offset();
    if (version_ == 3 && recordsLeft_ == 0) {
        if (!stream_.Peek(1).empty())
            throw EListFormatError(record.Offset, "data after the last record");
        return std::nullopt;
    }
    if (stream_.Peek(1).empty()) {
        if (version_ < 3)
            return std::nullopt;
        throw EListFormatError(record.Offset, "input ends after " +
                                                  std::to_string(records_ - recordsLeft_) + " of " +
                                                  std::to_string(records_) + " records");
    }
    const auto cutShort = [&record] {
        return EListFormatError(record.Offset, "input ends inside a record");
    };
    std::array<char, 4> index{}, start{}, end{};
    if (version_ == 3 ? !stream_.ReadExact(index)
                      : !stream_.SkipPastNul(keepNames_ ? &name_ : nullptr, MaxP2bNameBytes))
        throw cutShort();
    if (!stream_.ReadExact(start) || !stream_.ReadExact(end))
        throw cutShort();
    record.Range = {BigEndian(start), BigEndian(end)};
    if (version_ == 3) {
        --recordsLeft_;
        if (BigEndian(index) >= names_)
            record.Problem = "name index " + std::to_string(BigEndian(index)) + ", but " +
                             (names_ == 0   ? std::string("no names")
                              : names_ == 1 ? std::string("only 1 name")
                                            : "only " + std::to_string(names_) + " names");
    }
    if (!record.Problem && record.Range.Start > record.Range.End)
        record.Problem = "start above end";
    if (keepNames_ && !record.Problem) {
        if (version_ == 3)
            record.Name = keptNames_[BigEndian(index)];
        else if (version_ == 1)
            record.Name = name_ = Latin1ToUtf8(name_);
        else
            record.Name = name_;
    }
    return record;
}

} // namespace rangefile
