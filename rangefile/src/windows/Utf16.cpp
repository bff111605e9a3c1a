// Conversions between UTF-8 and UTF-16 through the system's own converter.
#include "rangefile/Utf16.h"

#include <windows.h>

namespace rangefile {

namespace {

// Converts in two passes: the first call, with no buffer, returns the length in UTF-16 units, and
// the second fills a string of exactly that length. Empty text returns early, because a
// zero-length conversion also returns 0, which would read as failure. With MB_ERR_INVALID_CHARS,
// bytes that aren't UTF-8 make the first call return 0, giving nullopt.
std::optional<std::wstring> ConvertUtf8(std::string_view text, DWORD flags) {
    if (text.empty())
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), size, nullptr, 0);
    if (length == 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, text.data(), size, wide.data(), length);
    return wide;
}

} // namespace

std::optional<std::wstring> Utf8ToUtf16(std::string_view text) {
    return ConvertUtf8(text, MB_ERR_INVALID_CHARS);
}

// Without the flag, the system replaces bytes that aren't UTF-8 rather than refusing them, so text
// can still be shown.
std::wstring Utf8ToUtf16Shown(std::string_view text) {
    return ConvertUtf8(text, 0).value_or(std::wstring());
}

// Sizes the output in two passes, like the UTF-8 side.
std::string Utf16ToUtf8(std::wstring_view text) {
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

} // namespace rangefile
