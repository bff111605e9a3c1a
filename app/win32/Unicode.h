// Text crosses between the window (UTF-16) and the core (UTF-8) here.
#pragma once

#include <string>
#include <string_view>

std::wstring Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::wstring_view text);
