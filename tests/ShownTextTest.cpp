// How input text is shown in messages: what a terminal would act on escaped, a window's
// quotes cut by characters, file names with their backslashes.
#include "rangefile/ShownText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using namespace rangefile;
using testsupport::RowName;

// A Windows path keeps its backslashes; what a terminal would act on is escaped all the same.
TEST(ShownNameTest, KeepsBackslashesAndEscapesTheRest) {
    EXPECT_EQ(ShownName("C:\\lists\\a\x1B[2J.txt"), "C:\\lists\\a\\x1B[2J.txt");
    EXPECT_EQ(ShownName(std::string(100, 'n')), std::string(100, 'n'));
}

struct ShownCase {
    const char* name;
    std::string text;
    std::string shown;

    friend void PrintTo(const ShownCase& row, std::ostream* os) { *os << row.name; }
};

class ShownTextTest : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextTest, EscapesWhatATerminalWouldActOn) {
    EXPECT_EQ(ShownText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShownTextTest,
    testing::Values(
        ShownCase{"Plain", "1.2.3.4-5.6.7.x", "1.2.3.4-5.6.7.x"},
        ShownCase{"Cyrillic", "ранги", "ранги"},
        ShownCase{"ByteOrderMark",
                  "\xEF\xBB\xBF"
                  "1",
                  "\\xEF\\xBB\\xBF1"},
        ShownCase{"Nul", std::string("a\0b", 3), "a\\0b"},
        ShownCase{"TabCrLf", "\t\r\n", "\\t\\r\\n"},
        ShownCase{"ClearScreen", "\x1B[2J", "\\x1B[2J"},
        ShownCase{"TerminalTitle", "\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
        ShownCase{"EightBitCsi",
                  "\xC2\x9B"
                  "2J",
                  "\\xC2\\x9B2J"},
        ShownCase{"Delete", "\x7F", "\\x7F"},
        ShownCase{"RightToLeftOverride",
                  "a\xE2\x80\xAE"
                  "b",
                  "a\\xE2\\x80\\xAEb"},
        ShownCase{"TagCharacters", "a\xF3\xA0\x80\x81\xF3\xA0\x81\xBF",
                  "a\\xF3\\xA0\\x80\\x81\\xF3\\xA0\\x81\\xBF"},
        ShownCase{"CombiningGraphemeJoiner", "a\xCD\x8F", "a\\xCD\\x8F"},
        ShownCase{"Noncharacters", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90\xEF\xB7\xAF",
                  "\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF\\xEF\\xB7\\x90\\xEF\\xB7\\xAF"},
        ShownCase{"VariationSelectors", "\xEF\xB8\x80\xEF\xB8\x8F\xF3\xA0\x84\x80\xF3\xA0\x87\xAF",
                  "\\xEF\\xB8\\x80\\xEF\\xB8\\x8F\\xF3\\xA0\\x84\\x80\\xF3\\xA0\\x87\\xAF"},
        ShownCase{"HangulFillers", "\xE1\x85\x9F\xE1\x85\xA0\xE3\x85\xA4\xEF\xBE\xA0",
                  "\\xE1\\x85\\x9F\\xE1\\x85\\xA0\\xE3\\x85\\xA4\\xEF\\xBE\\xA0"},
        ShownCase{"NeighboursStay", "\xEF\xB7\x8F\xEF\xB8\x90\xE3\x85\xA5",
                  "\xEF\xB7\x8F\xEF\xB8\x90\xE3\x85\xA5"},
        ShownCase{"Backslash", "\\x1B", "\\\\x1B"},
        ShownCase{"InvalidBytes", "\xFF\xC0\xAF", "\\xFF\\xC0\\xAF"},
        ShownCase{"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        ShownCase{"CutShort", "\xD0", "\\xD0"},
        ShownCase{"AtTheLimit", std::string(64, 'a'), std::string(64, 'a')},
        ShownCase{"PastTheLimit", std::string(65, 'a'), std::string(64, 'a') + "\\..."},
        ShownCase{"CutBeforeACharacter", std::string(63, 'a') + "жж",
                  std::string(63, 'a') + "\\..."},
        // A cut and a text that ends in dots stay apart.
        ShownCase{"CutBeforeAnEmoji", std::string(61, 'a') + "\xF0\x9F\x98\x80",
                  std::string(61, 'a') + "\\..."},
        ShownCase{"DotsAtTheLimit", std::string(61, 'a') + "...", std::string(61, 'a') + "..."},
        ShownCase{"BackslashBeforeTheCut", std::string(63, 'a') + "\\b",
                  std::string(63, 'a') + "\\\\\\..."},
        ShownCase{"LongLine", std::string(1 << 20, '\x1B'),
                  [] {
                      std::string shown;
                      for (int i = 0; i < 64; ++i)
                          shown += "\\x1B";
                      return shown + "\\...";
                  }()}),
    RowName{});

class WindowShownTextTest : public testing::TestWithParam<ShownCase> {};

TEST_P(WindowShownTextTest, EscapesWhatHidesOrActsAndCutsByCharacters) {
    EXPECT_EQ(WindowShownText(GetParam().text), GetParam().shown);
}

// Each character of "…", of the first strong isolate and of the pop directional isolate.
const std::string Ellipsis = "\xE2\x80\xA6";
const std::string Isolate = "\xE2\x81\xA8";
const std::string PopIsolate = "\xE2\x81\xA9";

INSTANTIATE_TEST_SUITE_P(
    Table, WindowShownTextTest,
    testing::Values(
        ShownCase{"Plain", "1.2.3.4-5.6.7.x", "1.2.3.4-5.6.7.x"}, ShownCase{"Empty", "", ""},
        ShownCase{"BackslashStaysSingle", "C:\\x1B", "C:\\x1B"},
        ShownCase{"MarkupStaysText", "<b>1</b>", "<b>1</b>"},
        ShownCase{"NoBreakSpaceStays",
                  "\xC2\xA0"
                  "10",
                  "\xC2\xA0"
                  "10"},
        ShownCase{"Controls", std::string("\t\r\n\0\x1B", 5), "\\t\\r\\n\\0\\x1B"},
        ShownCase{"RightToLeftOverride",
                  "a\xE2\x80\xAE"
                  "b",
                  "a\\xE2\\x80\\xAEb"},
        ShownCase{"IsolatesOfTheText", "\xE2\x81\xA6\xE2\x81\xA9",
                  "\\xE2\\x81\\xA6\\xE2\\x81\\xA9"},
        ShownCase{"ByteOrderMark",
                  "\xEF\xBB\xBF"
                  "1",
                  "\\xEF\\xBB\\xBF1"},
        ShownCase{"InvalidBytes", "\xFF\xC0", "\\xFF\\xC0"},
        ShownCase{"HebrewIsIsolated",
                  "\xD7\xA9\xD7\x9C"
                  "1",
                  Isolate +
                      "\xD7\xA9\xD7\x9C"
                      "1" +
                      PopIsolate},
        ShownCase{"ArabicIsIsolated", "1\xD8\xA7", Isolate + "1\xD8\xA7" + PopIsolate},
        ShownCase{"CyrillicIsNotIsolated", "\xD0\xAB", "\xD0\xAB"},
        ShownCase{"AtTheLimit", std::string(64, 'a'), std::string(64, 'a')},
        ShownCase{"PastTheLimit", std::string(65, 'a'), std::string(64, 'a') + Ellipsis},
        // Characters count, not bytes.
        ShownCase{"CyrillicAtTheLimit",
                  [] {
                      std::string text;
                      for (int i = 0; i < 64; ++i)
                          text += "\xD0\xB6";
                      return text;
                  }(),
                  [] {
                      std::string text;
                      for (int i = 0; i < 64; ++i)
                          text += "\xD0\xB6";
                      return text;
                  }()},
        // An escape counts as the characters it shows, and is never cut in two.
        ShownCase{"EscapeAtTheLimit", std::string(60, 'a') + "\x1B",
                  std::string(60, 'a') + "\\x1B"},
        ShownCase{"EscapePastTheLimit", std::string(61, 'a') + "\x1B",
                  std::string(61, 'a') + Ellipsis},
        ShownCase{"LongLine", std::string(10'000'000, 'x'), std::string(64, 'x') + Ellipsis},
        ShownCase{"LongRightToLeftLine",
                  [] {
                      std::string text;
                      for (int i = 0; i < 10'000; ++i)
                          text += "\xD7\xA9";
                      return text;
                  }(),
                  [] {
                      std::string text;
                      for (int i = 0; i < 64; ++i)
                          text += "\xD7\xA9";
                      return Isolate + text + Ellipsis + PopIsolate;
                  }()}),
    RowName{});

} // namespace
