// libFuzzer target for reading text inputs and quoting them in messages. Any bytes read in
// chunks of any sizes give the same lines as read whole, up to where an error stops either, and
// read a block of lines at a time (the reader's room taken away after each or not) the very same
// lines and error as read line by line; UTF-8 input gives the lines that SplitLines finds;
// decoded UTF-16 is valid UTF-8 and, when the input is well-formed, encodes back to the input's
// very code units, line by line. Going on past bad lines, the same lines are refused in any
// chunks, in UTF-8 exactly those holding a NUL or past the limit. Quoted text holds no control
// byte, is valid UTF-8 and stays short.
#include "rangefile/RangeText.h"
#include "rangefile/ShownText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace rangefile;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

struct TReading {
    std::vector<std::string> lines;
    std::optional<std::string> error;
    std::optional<std::size_t> errorLine;
    TTextEncoding encoding = TTextEncoding::Utf8;

    friend bool operator==(const TReading&, const TReading&) = default;
};

// A source that hands out text in chunks whose sizes follow `seed`, or whole when it is 0.
auto ChunkedSource(std::string_view& text, std::uint8_t seed) {
    return [&text, seed, step = std::size_t{seed}](std::span<char> buffer) mutable {
        step = step * 33 + 7;
        const std::size_t chunk = seed == 0 ? buffer.size() : 1 + step % 17;
        const std::size_t count = std::min({chunk, buffer.size(), text.size()});
        text.copy(buffer.data(), count);
        text.remove_prefix(count);
        return count;
    };
}

// Reads text in chunks whose sizes follow `seed`, or whole when it is 0. A small line limit
// lets the fuzzer reach it.
TReading Read(std::string_view text, std::uint8_t seed, std::size_t maxLineLength,
              bool byBlock = false) {
    TTextReader reader(ChunkedSource(text, seed), maxLineLength);
    TReading reading;
    try {
        if (byBlock) {
            // With an odd seed, the room holding each block is taken from the reader before the
            // block is split, and given back for the next.
            std::vector<char> room;
            while (const auto block = reader.NextBlock()) {
                if (seed % 2 == 1)
                    reader.ExchangeText(room);
                for (const std::string_view line : SplitLines(*block))
                    reading.lines.emplace_back(line);
            }
        } else {
            while (const auto line = reader.Next())
                reading.lines.emplace_back(*line);
        }
    } catch (const ETextError& error) {
        reading.error = error.Message();
        reading.errorLine = error.LineNumber();
    }
    reading.encoding = reader.Encoding();
    return reading;
}

// The UTF-16 code units of well-formed UTF-8, by the plain rules; nothing for anything else.
std::optional<std::u16string> Utf16Units(std::string_view text) {
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const auto first = static_cast<unsigned char>(text[i]);
        const std::size_t length = first < 0x80       ? 1
                                   : first >> 5 == 6  ? 2
                                   : first >> 4 == 14 ? 3
                                   : first >> 3 == 30 ? 4
                                                      : 0;
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        char32_t code = length == 1 ? first : first & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next >> 6 != 2)
                return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        if (code >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
        i += length;
    }
    return units;
}

// The code units of UTF-16 input after its byte order mark, when they pair every surrogate.
std::optional<std::u16string> WellFormedUnits(std::string_view bytes, bool little) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]),
                   b = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b);
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (low)
            return std::nullopt;
        if (high && (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF))
            return std::nullopt;
        i += high ? 1 : 0;
    }
    return units;
}

// Lines of code units, split at CR LF, LF and CR alone; a break at the end adds no line.
std::vector<std::u16string> SplitUnits(std::u16string_view units) {
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] != u'\r' && units[i] != u'\n')
            continue;
        lines.emplace_back(units.substr(start, i - start));
        if (units[i] == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < units.size())
        lines.emplace_back(units.substr(start));
    return lines;
}

void CheckReading(std::string_view text, std::uint8_t seed) {
    const std::size_t limit = seed % 2 == 0 ? MaxLineLength : 8;
    const TReading whole = Read(text, 0, limit);
    // Binary input is found chunk by chunk, so where it stops the lines may differ; nothing else.
    const TReading chunked = Read(text, seed, limit);
    if (whole.error && chunked.error) {
        const std::size_t common = std::min(whole.lines.size(), chunked.lines.size());
        Require(std::equal(whole.lines.begin(),
                           whole.lines.begin() + static_cast<std::ptrdiff_t>(common),
                           chunked.lines.begin()));
    } else {
        Require(chunked == whole);
    }
    Require(Read(text, seed, limit, true) == chunked);
    for (const auto& line : whole.lines)
        Require(line.size() <= limit);
    if (whole.error)
        return;
    if (whole.encoding == TTextEncoding::Utf8) {
        const std::string_view body = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
        const auto split = SplitLines(body);
        Require(std::equal(split.begin(), split.end(), whole.lines.begin(), whole.lines.end()));
        return;
    }
    std::vector<std::u16string> decoded;
    for (const auto& line : whole.lines) {
        const auto units = Utf16Units(line);
        Require(units.has_value());
        decoded.push_back(*units);
    }
    if (const auto units =
            WellFormedUnits(text.substr(2), whole.encoding == TTextEncoding::Utf16LE))
        Require(SplitUnits(*units) == decoded);
}

// Read going on past bad lines: each line is handed out, or refused (binary or past the limit)
// and skipped, by its number.
std::vector<std::string> ReadSkipping(std::string_view text, std::uint8_t seed,
                                      std::size_t maxLineLength, TTextEncoding& encoding) {
    TTextReader reader(ChunkedSource(text, seed), maxLineLength);
    std::vector<std::string> read;
    for (;;) {
        try {
            const auto line = reader.Next();
            if (!line)
                break;
            read.emplace_back(*line);
        } catch (const ETextError& error) {
            Require(error.LineNumber() == read.size() + 1);
            read.emplace_back("\0refused");
            reader.SkipLine();
        }
    }
    encoding = reader.Encoding();
    return read;
}

// Skipping bad lines, the same lines are refused however the input arrives; in UTF-8 exactly
// those that SplitLines finds holding a NUL byte or past the limit, and every other is handed out.
void CheckSkipping(std::string_view text, std::uint8_t seed) {
    const std::size_t limit = seed % 2 == 0 ? MaxLineLength : 8;
    TTextEncoding encoding = TTextEncoding::Utf8;
    const auto whole = ReadSkipping(text, 0, limit, encoding);
    Require(ReadSkipping(text, seed, limit, encoding) == whole);
    if (encoding != TTextEncoding::Utf8)
        return;
    const auto split = SplitLines(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text);
    Require(split.size() == whole.size());
    for (std::size_t i = 0; i < split.size(); ++i) {
        const bool bad = split[i].size() > limit || split[i].find('\0') != split[i].npos;
        Require(whole[i] == (bad ? std::string_view("\0refused") : split[i]));
    }
}

void CheckShown(std::string_view text) {
    const std::string shown = ShownText(text);
    Require(Utf16Units(shown).has_value());
    Require(std::none_of(shown.begin(), shown.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }));
    Require(shown.size() <= 4 * ShownTextLength + 4);
    Require(shown.ends_with("\\...") || text.size() <= ShownTextLength);

    // A window's quote: valid, free of controls, and at most the characters it allows, the cut
    // mark and the two isolates.
    const std::string window = WindowShownText(text);
    const auto units = Utf16Units(window);
    Require(units.has_value());
    Require(std::none_of(window.begin(), window.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }));
    Require(units->size() <= 2 * (WindowShownCharacters + 3));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    CheckReading(text, data[0]);
    CheckSkipping(text, data[0]);
    CheckShown(text);
    return 0;
}
