// UTF-8 and UTF-16 text on Windows: the programs keep UTF-8 inside and speak UTF-16 to the
// system's wide calls, so names in any script reach the file system as typed.
#pragma once

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

namespace rangefile {

// Nothing when text is not valid UTF-8: for names, where a guess would name another file.
std::optional<std::wstring> Utf8ToUtf16(std::string_view text);

// Bytes that are not valid UTF-8 become U+FFFD: for text that is only shown.
std::wstring Utf8ToUtf16Shown(std::string_view text);

// An unpaired surrogate becomes U+FFFD, so the result is always valid UTF-8.
std::string Utf16ToUtf8(std::wstring_view text);

} // namespace rangefile

#endif
