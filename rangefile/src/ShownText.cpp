// The escaping and cutting of input text in messages.
#include "rangefile/ShownText.h"

#include <algorithm>
#include <cstdio>

namespace rangefile {

namespace {

// The length of the well-formed UTF-8 character at the start of text, with its code point in
// codePoint; 0 when the first byte starts none.
std::size_t Utf8Character(std::string_view text, char32_t& codePoint) {
    const auto byte = [&text](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned first = byte(0);
    if (first < 0x80) {
        codePoint = first;
        return 1;
    }
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    codePoint = first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    return length;
}

// Characters that a terminal acts on or that show nothing: controls, the characters that Unicode
// lets a display ignore (format characters such as a byte order mark or a change of writing
// direction, variation selectors, tag characters, Hangul fillers), and noncharacters.
bool IsHidden(char32_t c) {
    const auto in = [c](char32_t first, char32_t last) {
        return c >= first && c <= last;
    };
    return c < 0x20 || in(0x7F, 0x9F) || c == 0xAD || c == 0x34F || c == 0x61C ||
           in(0x115F, 0x1160) || in(0x17B4, 0x17B5) || in(0x180B, 0x180F) || in(0x200B, 0x200F) ||
           in(0x2028, 0x202E) || in(0x2060, 0x206F) || c == 0x3164 || in(0xFDD0, 0xFDEF) ||
           in(0xFE00, 0xFE0F) || c == 0xFEFF || c == 0xFFA0 || in(0xFFF0, 0xFFFB) ||
           (c & 0xFFFE) == 0xFFFE || in(0x1BCA0, 0x1BCA3) || in(0x1D173, 0x1D17A) ||
           in(0xE0000, 0xE0FFF);
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    for (const char byte : bytes) {
        switch (byte) {
        case '\0':
            out += "\\0";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default: {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(byte));
            out += hex;
        }
        }
    }
}

// Characters whose writing direction is right to left, with the marks and digits that the
// same blocks hold: text that may turn a left-to-right message around unless it is isolated.
bool IsRightToLeft(char32_t c) {
    const auto in = [c](char32_t first, char32_t last) {
        return c >= first && c <= last;
    };
    return in(0x0590, 0x08FF) || in(0xFB1D, 0xFDFF) || in(0xFE70, 0xFEFF) || in(0x10800, 0x10FFF) ||
           in(0x1E800, 0x1EFFF);
}

// How long a piece may be: in bytes of the input (a terminal's message), or in characters
// shown (a window's).
enum class TLimit { InputBytes, ShownCharacters };

struct TShowing {
    std::size_t maxLength;
    TLimit limit;
    bool escapeBackslash;
    std::string_view cutMark;
};

// The escaping the messages share: each character either as it is or escaped, until the first
// that does not fit, where the cut mark ends the text.
std::string Shown(std::string_view text, const TShowing& showing) {
    std::string shown;
    std::string escaped;
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8Character(text.substr(i), codePoint);
        const std::string_view character = text.substr(i, std::max<std::size_t>(length, 1));
        escaped.clear();
        if (length == 0 || IsHidden(codePoint) || (showing.escapeBackslash && codePoint == '\\'))
            AppendEscaped(escaped, character);
        const std::size_t cost = showing.limit == TLimit::InputBytes ? character.size()
                                 : escaped.empty()                   ? 1
                                                                     : escaped.size();
        if (used + cost > showing.maxLength) {
            shown += showing.cutMark;
            break;
        }
        used += cost;
        shown += escaped.empty() ? character : std::string_view(escaped);
        i += character.size();
    }
    return shown;
}

} // namespace

std::string ShownText(std::string_view text, std::size_t maxLength) {
    // Every backslash of the text is doubled, so this mark can't be part of it.
    return Shown(text, {maxLength, TLimit::InputBytes, true, "\\..."});
}

std::string WindowShownText(std::string_view text, std::size_t maxCharacters) {
    const std::string shown =
        Shown(text, {maxCharacters, TLimit::ShownCharacters, false, "\xE2\x80\xA6"});
    // What is shown is valid UTF-8: every byte that is not stands escaped.
    for (std::size_t i = 0; i < shown.size();) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8Character(std::string_view(shown).substr(i), codePoint);
        if (IsRightToLeft(codePoint))
            return "\xE2\x81\xA8" + shown + "\xE2\x81\xA9";
        i += length;
    }
    return shown;
}

std::string ShownName(std::string_view name) {
    return Shown(name, {name.size(), TLimit::InputBytes, false, {}});
}

} // namespace rangefile
