// Text taken from an input as a message shows it: escaped so that no byte can act on a terminal
// or hide in a window, and cut short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rangefile {

// How many bytes of a text a message quotes before it cuts the text short.
inline constexpr std::size_t ShownTextLength = 64;

// Text from an input as a terminal message may show it: control characters (C0, DEL, C1),
// characters that show nothing (format characters such as U+FEFF, variation selectors, tag
// characters, Hangul fillers), noncharacters, bytes that are not valid UTF-8, and the backslash
// are escaped ("\0", "\t", "\n", "\r", "\\", else "\xHH" for each byte), so no byte can move the
// cursor or start a terminal command. Other UTF-8 text stays as it is. A text longer than
// maxLength bytes is cut before the first character that does not fit and ends in "\...", which no
// text can show, since its own backslashes are doubled.
std::string ShownText(std::string_view text, std::size_t maxLength = ShownTextLength);

// How many characters of a text a window's message quotes before it cuts the text short.
inline constexpr std::size_t WindowShownCharacters = 64;

// Text from an input as a window's message quotes it: characters escaped as ShownText escapes
// them, except that backslashes stay single, so a plain text reads exactly as typed. A text whose
// shown form is longer than maxCharacters characters (code points; an escape counts as the
// characters it shows) is cut before the first character that does not fit and ends in "…". A
// text holding a right-to-left character is set between U+2068 (first strong isolate) and U+2069
// (pop directional isolate), so that it can't turn the rest of the message around.
std::string WindowShownText(std::string_view text,
                            std::size_t maxCharacters = WindowShownCharacters);

// A file name as a message shows it: escaped as ShownText escapes, except that backslashes stay
// single, as Windows paths have them, and never cut.
std::string ShownName(std::string_view name);

} // namespace rangefile
