// Splitting text into lines and input decoding.
#include "rangefile/RangeText.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rangefile {

namespace {

constexpr std::size_t ChunkSize = 1 << 16;

struct TLineBreak {
    std::size_t Position;
    std::size_t Length;
};

// The one rule for line breaks: the first CR LF, LF or CR alone in text. A CR as the last byte
// is a break only when the text ends there; otherwise an LF may still follow it.
std::optional<TLineBreak> FindLineBreak(std::string_view text, bool textEnds) {
    // Finding breaks is much of a read's time. Lines are short, so an LF is first looked for
    // nearby with memchr, and a CR only before it; past that window, byte by byte.
    constexpr std::size_t window = 256;
    if (text.empty())
        return std::nullopt;
    std::size_t at = 0;
    if (const auto* lf = static_cast<const char*>(
            std::memchr(text.data(), '\n', std::min(text.size(), window)))) {
        const auto* cr = static_cast<const char*>(
            std::memchr(text.data(), '\r', static_cast<std::size_t>(lf - text.data())));
        at = static_cast<std::size_t>((cr ? cr : lf) - text.data());
    } else {
        at = static_cast<std::size_t>(
            std::find_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }) -
            text.begin());
    }
    if (at == text.size())
        return std::nullopt;
    if (text[at] == '\n')
        return TLineBreak{at, 1};
    if (at + 1 < text.size())
        return TLineBreak{at, text[at + 1] == '\n' ? std::size_t{2} : std::size_t{1}};
    if (textEnds)
        return TLineBreak{at, 1};
    return std::nullopt;
}

// Whether the first bytes of an input look like ASCII text in UTF-16 read as bytes: a NUL at every
// other byte, and only there. Zeros, UTF-32 and a stray NUL in text do not.
bool LooksLikeUtf16(std::string_view head) {
    return head.size() >= 4 && (head[0] == '\0') == (head[2] == '\0') &&
           (head[1] == '\0') == (head[3] == '\0') && (head[0] == '\0') != (head[1] == '\0');
}

// The LFs in text, or nothing when it holds a CR: one pass over the bytes, many at a time, as
// every block of a long list is counted on the reading thread.
std::optional<std::size_t> CountLineFeedsWithoutCr(std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    std::size_t lineFeeds = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    __m128i seenCr = _mm_setzero_si128();
    while (end - at >= 16) {
        // Each byte of the sum counts to at most 255 before it is added up.
        const std::size_t rounds =
            std::min<std::size_t>(static_cast<std::size_t>(end - at) / 16, 255);
        __m128i sums = _mm_setzero_si128();
        for (std::size_t round = 0; round < rounds; ++round, at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(bytes, lf));
            seenCr = _mm_or_si128(seenCr, _mm_cmpeq_epi8(bytes, cr));
        }
        const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        lineFeeds += static_cast<std::size_t>(_mm_cvtsi128_si32(total)) +
                     static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
    }
    if (_mm_movemask_epi8(seenCr) != 0)
        return std::nullopt;
#else
    // Eight bytes a word: a byte that equals the one looked for becomes 0, and only a 0 byte gets
    // its high bit set by the sum and the masks.
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t low7 = 0x7F * ones;
    const auto matches = [](std::uint64_t word, std::uint64_t pattern) {
        const std::uint64_t x = word ^ pattern;
        return ~(((x & low7) + low7) | x | low7);
    };
    std::uint64_t seenCr = 0;
    for (; end - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        lineFeeds += static_cast<std::size_t>(std::popcount(matches(word, '\n' * ones)));
        seenCr |= matches(word, '\r' * ones);
    }
    if (seenCr != 0)
        return std::nullopt;
#endif
    for (; at != end; ++at) {
        if (*at == '\r')
            return std::nullopt;
        lineFeeds += *at == '\n' ? 1 : 0;
    }
    return lineFeeds;
}

// How many line breaks text holds, a CR LF counting once; text ends with no lone CR that an LF
// could still follow. In text without a CR, the usual kind, the LFs alone are counted.
std::size_t CountLineBreaks(std::string_view text) {
    if (const auto lineFeeds = CountLineFeedsWithoutCr(text))
        return *lineFeeds;
    std::size_t breaks = 0;
    for (; const auto lineBreak = FindLineBreak(text, true); ++breaks)
        text.remove_prefix(lineBreak->Position + lineBreak->Length);
    return breaks;
}

} // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    SplitLines(text, lines);
    return lines;
}

void SplitLines(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear();
    while (!text.empty())
        lines.push_back(TakeLine(text));
}

std::string_view TakeLine(std::string_view& text) {
    const auto lineBreak = FindLineBreak(text, true);
    if (!lineBreak)
        return std::exchange(text, {});
    const std::string_view line = text.substr(0, lineBreak->Position);
    text.remove_prefix(lineBreak->Position + lineBreak->Length);
    return line;
}

std::size_t LineEndFrom(std::string_view text, std::size_t from) {
    if (from >= text.size())
        return text.size();
    const auto lineBreak = FindLineBreak(text.substr(from), true);
    return lineBreak ? from + lineBreak->Position + lineBreak->Length : text.size();
}

ETextError::ETextError(const std::string& message, std::optional<std::size_t> lineNumber,
                       std::optional<std::uint64_t> offset)
    : Exception(message), lineNumber_(lineNumber), offset_(offset) {}

TTextReader::TTextReader(TByteSource source, std::size_t maxLineLength)
    : ownStream_(std::make_unique<TByteStream>(std::move(source))), stream_(*ownStream_),
      maxLineLength_(maxLineLength), text_(2 * ChunkSize) {}

TTextReader::TTextReader(TByteStream& stream, std::size_t maxLineLength)
    : stream_(stream), maxLineLength_(maxLineLength), text_(2 * ChunkSize) {}

std::optional<std::string_view> TTextReader::Next() {
    if (!started_)
        ReadStart();
    for (;;) {
        const std::string_view pending(text_.data() + begin_, end_ - begin_);
        const std::size_t from = scanned_ - begin_;
        if (const auto lineBreak = FindLineBreak(pending.substr(from), atEnd_)) {
            const std::string_view line = pending.substr(0, from + lineBreak->Position);
            if (nulAt_ && *nulAt_ < begin_ + line.size())
                FailAsBinary();
            if (line.size() > maxLineLength_)
                break;
            begin_ = scanned_ = begin_ + line.size() + lineBreak->Length;
            ++lineNumber_;
            return line;
        }
        // Nothing is read past the chunk that holds a NUL.
        if (nulAt_)
            FailAsBinary();
        // A CR at the end may yet be completed by an LF, so it is scanned again.
        scanned_ = end_ - (pending.ends_with('\r') && !atEnd_ ? 1 : 0);
        if (scanned_ - begin_ > maxLineLength_)
            break;
        if (atEnd_) {
            if (pending.empty())
                return std::nullopt;
            begin_ = scanned_ = end_;
            ++lineNumber_;
            return pending;
        }
        Refill();
    }
    throw ETextError("line longer than " + std::to_string(maxLineLength_) + " bytes",
                     lineNumber_ + 1);
}

std::optional<std::string_view> TTextReader::NextBlock() {
    if (!started_)
        ReadStart();
    for (;;) {
        // Only the lines before the one holding a NUL are whole lines.
        const std::size_t limit = nulAt_.value_or(end_);
        std::string_view text(text_.data() + begin_, limit - begin_);
        // A CR as the last byte read may yet be the start of a CR LF.
        if (limit == end_ && !atEnd_ && text.ends_with('\r'))
            text.remove_suffix(1);
        // The bytes before scanned_ hold no break, so a long line is not searched again after
        // every read.
        const std::size_t from = std::min(scanned_ - begin_, text.size());
        auto last = text.npos;
        for (std::size_t at = text.size(); at > from; --at) {
            if (text[at - 1] == '\n' || text[at - 1] == '\r') {
                last = at - 1;
                break;
            }
        }
        // A block no longer than the limit holds no line beyond it.
        if (last != text.npos && last < maxLineLength_) {
            const std::string_view block = text.substr(0, last + 1);
            lineNumber_ += CountLineBreaks(block);
            begin_ = scanned_ = begin_ + block.size();
            return block;
        }
        if (last != text.npos || nulAt_ || atEnd_ || end_ - begin_ > maxLineLength_)
            break;
        scanned_ = begin_ + text.size();
        Refill();
    }
    // One line at a time, where Next() refuses what it must and hands out the last line.
    const auto line = Next();
    if (!line)
        return std::nullopt;
    return std::string_view(line->data(),
                            static_cast<std::size_t>(text_.data() + begin_ - line->data()));
}

// Refuses the line holding the first NUL. The hint about UTF-16 comes from the input's first
// four bytes, read now if they have not all come, so that it does not depend on how the input
// arrived in pieces.
void TTextReader::FailAsBinary() {
    while (encoding_ == TTextEncoding::Utf8 && head_.size() < 4 && !atEnd_)
        Refill();
    const std::uint64_t offset = InputOffset(*nulAt_);
    std::string message = "binary input: NUL byte at offset " + std::to_string(offset);
    if (encoding_ == TTextEncoding::Utf8 && LooksLikeUtf16(head_))
        message += " (text in UTF-16 needs a byte order mark)";
    throw ETextError(message, lineNumber_ + 1, offset);
}

void TTextReader::SkipLine() {
    for (;;) {
        const std::string_view pending(text_.data() + begin_, end_ - begin_);
        const std::size_t from = scanned_ - begin_;
        if (const auto lineBreak = FindLineBreak(pending.substr(from), atEnd_)) {
            begin_ = scanned_ = begin_ + from + lineBreak->Position + lineBreak->Length;
            break;
        }
        if (atEnd_) {
            begin_ = scanned_ = end_;
            break;
        }
        // Only a CR at the end is kept, as an LF may yet complete it.
        begin_ = scanned_ = end_ - (pending.ends_with('\r') ? 1 : 0);
        nulAt_.reset();
        Refill();
    }
    ++lineNumber_;
    if (nulAt_ && *nulAt_ < begin_) {
        const auto* nul =
            static_cast<const char*>(std::memchr(text_.data() + begin_, '\0', end_ - begin_));
        nulAt_.reset();
        if (nul)
            nulAt_ = static_cast<std::size_t>(nul - text_.data());
    }
}

// Where the byte of text_ at index came from in the input. UTF-8 is copied as it is; decoded
// UTF-16 took two bytes for each character below U+10000 (U+FFFD for an unpaired surrogate among
// them) and four for the others, counted by the leading bytes of their UTF-8. Only the U+FFFD of
// a last odd byte took one, and nothing follows it.
std::uint64_t TTextReader::InputOffset(std::size_t index) const {
    if (encoding_ == TTextEncoding::Utf8)
        return textOffset_ + index;
    std::uint64_t offset = textOffset_;
    for (std::size_t i = 0; i < index; ++i) {
        const auto byte = static_cast<unsigned char>(text_[i]);
        if ((byte & 0xC0) != 0x80)
            offset += byte >= 0xF0 ? 4 : 2;
    }
    return offset;
}

// Reads until the byte order mark, if any, can be told apart from text, and no further: a short
// first line from a pipe that stays open is handed on at once.
void TTextReader::ReadStart() {
    started_ = true;
    constexpr std::string_view marks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    const auto mayStartAMark = [&] {
        const std::string_view start(stream_.Buffered().data(), stream_.Buffered().size());
        return std::any_of(std::begin(marks), std::end(marks), [&start](std::string_view mark) {
            return start.size() < mark.size() && mark.starts_with(start);
        });
    };
    while (mayStartAMark()) {
        if (!stream_.Fill()) {
            atEnd_ = true;
            break;
        }
    }
    const std::span<const char> bytes = stream_.Buffered();
    const auto startsWith = [&bytes](std::string_view mark) {
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    std::size_t mark = 0;
    if (startsWith("\xEF\xBB\xBF")) {
        mark = 3;
    } else if (startsWith("\xFF\xFE")) {
        encoding_ = TTextEncoding::Utf16LE;
        mark = 2;
    } else if (startsWith("\xFE\xFF")) {
        encoding_ = TTextEncoding::Utf16BE;
        mark = 2;
    }
    textOffset_ = mark;
    stream_.Take(mark);
    DecodeBuffered();
}

// Moves what is not handed out yet to the start of destination, which the text then starts at.
void TTextReader::MoveRestTo(char* destination) {
    textOffset_ = InputOffset(begin_);
    // Room that was never used has no address to copy to.
    if (end_ != begin_)
        std::memmove(destination, text_.data() + begin_, end_ - begin_);
    if (nulAt_)
        *nulAt_ -= begin_;
    end_ -= begin_;
    scanned_ -= begin_;
    begin_ = 0;
}

void TTextReader::ExchangeText(std::vector<char>& room) {
    // Room only grows, so that room that goes round between reader and caller is not cleared
    // again each time.
    if (room.size() < end_ - begin_)
        room.resize(end_ - begin_);
    MoveRestTo(room.data());
    std::swap(text_, room);
}

// Moves the unfinished line to the front and appends the next chunk of the input, decoded.
void TTextReader::Refill() {
    MoveRestTo(text_.data());
    if (encoding_ == TTextEncoding::Utf8 && stream_.Buffered().empty()) {
        // UTF-8 is kept as it comes, so it is read straight into the text rather than copied
        // there from the stream's buffer. Room that came from ExchangeText() is used as it is
        // while it holds half a chunk.
        if (text_.size() < end_ + ChunkSize / 2)
            text_.resize(std::max(end_ + ChunkSize, 2 * text_.size()));
        const std::size_t oldEnd = end_;
        const std::size_t got =
            stream_.Read(std::span(text_).subspan(end_, std::min(ChunkSize, text_.size() - end_)));
        atEnd_ = got == 0;
        end_ += got;
        Appended(oldEnd);
        return;
    }
    if (!stream_.Fill())
        atEnd_ = true;
    DecodeBuffered();
}

void TTextReader::DecodeBuffered() {
    const std::span<const char> bytes = stream_.Buffered();
    Decode(bytes);
    stream_.Take(bytes.size());
}

// Appends bytes to the text; at the end of the input, also what the UTF-16 state still holds.
void TTextReader::Decode(std::span<const char> bytes) {
    const std::size_t oldEnd = end_;
    // UTF-16 takes at most 3 bytes of UTF-8 for 2 of input; the end adds at most two U+FFFD.
    const std::size_t room = end_ + 2 * bytes.size() + 8;
    if (text_.size() < room)
        text_.resize(std::max(room, 2 * text_.size()));
    if (encoding_ == TTextEncoding::Utf8) {
        std::memcpy(text_.data() + end_, bytes.data(), bytes.size());
        end_ += bytes.size();
    } else {
        const bool little = encoding_ == TTextEncoding::Utf16LE;
        for (const char byte : bytes) {
            const unsigned value = static_cast<unsigned char>(byte);
            if (!oddByte_) {
                oddByte_ = value;
                continue;
            }
            const unsigned first = *oddByte_;
            oddByte_.reset();
            const auto unit =
                static_cast<char16_t>(little ? first | (value << 8) : (first << 8) | value);
            AppendCodeUnit(unit);
        }
        if (atEnd_) {
            if (highSurrogate_ != 0 || oddByte_)
                AppendCodePoint(0xFFFD);
            if (highSurrogate_ != 0 && oddByte_)
                AppendCodePoint(0xFFFD);
            highSurrogate_ = 0;
            oddByte_.reset();
        }
    }
    Appended(oldEnd);
}

// Notes what the text from oldEnd on tells: in UTF-8, the input's first bytes; the first NUL,
// for Next() to refuse its line.
void TTextReader::Appended(std::size_t oldEnd) {
    if (encoding_ == TTextEncoding::Utf8)
        head_.append(text_.data() + oldEnd,
                     std::min(end_ - oldEnd, 4 - std::min<std::size_t>(head_.size(), 4)));
    const auto* nul =
        static_cast<const char*>(std::memchr(text_.data() + oldEnd, '\0', end_ - oldEnd));
    if (nul && !nulAt_)
        nulAt_ = static_cast<std::size_t>(nul - text_.data());
}

void TTextReader::AppendCodeUnit(char16_t unit) {
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (highSurrogate_ != 0) {
        const char16_t first = std::exchange(highSurrogate_, 0);
        if (low) {
            AppendCodePoint(0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) +
                            (static_cast<char32_t>(unit) - 0xDC00));
            return;
        }
        AppendCodePoint(0xFFFD);
    }
    if (high)
        highSurrogate_ = unit;
    else
        AppendCodePoint(low ? 0xFFFD : unit);
}

void TTextReader::AppendCodePoint(char32_t codePoint) {
    char* out = text_.data() + end_;
    const auto put = [&out](char32_t value) {
        *out++ = static_cast<char>(value);
    };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
    end_ = static_cast<std::size_t>(out - text_.data());
}

} // namespace rangefile
