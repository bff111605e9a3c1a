// The window rules that both front ends share, without any window: scaling, placement, and the
// error message's full stop and width.
#include "WindowRules.h"

#include "TestSupport.h"
#include "rangefile/RangeFile.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

using testsupport::RowName;

// design is a length in layout units and textHeight is the height of the font in use. The
// design_font row leaves 348 unchanged at height 13.
struct ScaleRow {
    std::string name;
    int design;
    int textHeight;
    int pixels;

    friend void PrintTo(const ScaleRow& row, std::ostream* os) { *os << row.name; }
};

class ScaleToTextHeightTest : public testing::TestWithParam<ScaleRow> {};

// The results round to the nearest pixel rather than truncating: 218·16/13 = 268.3 gives 268, and
// 17·12/13 = 15.69 gives 16.
TEST_P(ScaleToTextHeightTest, RoundsToTheNearestPixel) {
    EXPECT_EQ(shell::ScaleToTextHeight(GetParam().design, GetParam().textHeight),
              GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScaleToTextHeightTest,
                         testing::Values(ScaleRow{"design_font", 348, 13, 348},
                                         ScaleRow{"larger_font", 218, 16, 268},
                                         ScaleRow{"smaller_font_rounds", 17, 12, 16}),
                         RowName{});

// Every field of a size or a bounds is scaled separately, with the same rounding as a single
// number.
TEST(ScaleToTextHeightTest, ScalesEveryEdgeOfTheLayout) {
    EXPECT_EQ(shell::ScaleToTextHeight(shell::FormClientSize, 16), (shell::TSize{268, 428}));
    EXPECT_EQ(shell::ScaleToTextHeight(shell::SpeedButton1Bounds, 16),
              (shell::TBounds{0, 406, 267, 21}));
}

struct CentreRow {
    std::string name;
    shell::TSize desktop;
    shell::TSize window;
    shell::TPoint topLeft;

    friend void PrintTo(const CentreRow& row, std::ostream* os) { *os << row.name; }
};

class DesktopCentreTest : public testing::TestWithParam<CentreRow> {};

// The top-left is half of the spare room on each axis, truncated and clamped at zero. For example,
// (1025−224)/2 = 400.5 gives 400, (769−374)/2 = 197.5 gives 197, and 200−224 is negative and gives
// 0.
TEST_P(DesktopCentreTest, HalvesTruncateAndNeverGoBelowZero) {
    EXPECT_EQ(shell::DesktopCentre(GetParam().desktop, GetParam().window), GetParam().topLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DesktopCentreTest,
    testing::Values(CentreRow{"even", {1920, 1080}, {224, 374}, {848, 353}},
                    CentreRow{"odd_halves_truncate", {1025, 769}, {224, 374}, {400, 197}},
                    CentreRow{"two_monitors", {3840, 1080}, {224, 374}, {1808, 353}},
                    CentreRow{"window_larger", {200, 300}, {224, 374}, {0, 0}}),
    RowName{});

struct FullStopRow {
    std::string name;
    std::string message;
    std::string shown;

    friend void PrintTo(const FullStopRow& row, std::ostream* os) { *os << row.name; }
};

class WithFullStopTest : public testing::TestWithParam<FullStopRow> {};

// From the rows, a full stop is added only when the last byte, taken as unsigned, is greater than
// '.'. Letters, digits, '/' and the high byte of a multibyte character all qualify. Apostrophe,
// bracket, dash, space, tab and '.' itself do not, and an empty message stays empty.
TEST_P(WithFullStopTest, AddsAFullStopAfterCharactersThatSortAfterIt) {
    EXPECT_EQ(shell::WithFullStop(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WithFullStopTest,
    testing::Values(FullStopRow{"letter", "File access denied", "File access denied."},
                    FullStopRow{"digit", "I/O error 28", "I/O error 28."},
                    FullStopRow{"apostrophe", "'' is x'", "'' is x'"},
                    FullStopRow{"full_stop", "Done.", "Done."},
                    FullStopRow{"closing_bracket", "(x)", "(x)"}, FullStopRow{"dash", "x-", "x-"},
                    FullStopRow{"space", "x ", "x "}, FullStopRow{"tab", "x\t", "x\t"},
                    FullStopRow{"slash_sorts_after", "x/", "x/."},
                    FullStopRow{"non_ascii", "x\xD0\xAB", "x\xD0\xAB."},
                    FullStopRow{"empty", "", ""}),
    RowName{});

// The thrown message is shown once with its full stop added, whether it comes from an EInOutError
// or a std::exception. A callable that throws nothing shows nothing, so the list holds exactly two
// messages.
TEST(RunShowingExceptionsTest, ShowsTheWholeMessageOnceWithItsFullStop) {
    std::vector<std::string> shown;
    const auto show = [&shown](const std::string& message) {
        shown.push_back(message);
    };
    shell::RunShowingExceptions([] { throw rangefile::EInOutError(5); }, show);
    shell::RunShowingExceptions([] { throw std::runtime_error("out of memory"); }, show);
    shell::RunShowingExceptions([] {}, show);
    EXPECT_EQ(shown, (std::vector<std::string>{"File access denied.", "out of memory."}));
}

struct WindowMessageRow {
    std::string name;
    std::string text;
    std::string shown;

    friend void PrintTo(const WindowMessageRow& row, std::ostream* os) { *os << row.name; }
};

class WindowMessageTest : public testing::TestWithParam<WindowMessageRow> {};

// The conversion error that reaches the box quotes its text as the window shows it.
TEST_P(WindowMessageTest, QuotesTheTextAsTheWindowShowsIt) {
    std::vector<std::string> shown;
    // The row's text becomes the last octet, so the parser's error quotes it.
    shell::RunShowingExceptions(
        [] { rangefile::ParseRangeLine("1.2.3.4-5.6.7." + GetParam().text); },
        [&shown](const std::string& message) { shown.push_back(message); });
    EXPECT_EQ(shown,
              std::vector<std::string>{"'" + GetParam().shown + "' is not a valid integer value."});
}

// Plain text and a backslash appear unchanged. The other rows escape or wrap certain bytes, and a
// 20,000-character text is cut to 64 characters followed by a three-byte sequence.
INSTANTIATE_TEST_SUITE_P(Rows, WindowMessageTest,
                         testing::Values(WindowMessageRow{"plain_reads_as_before", "x", "x"},
                                         WindowMessageRow{"backslash_stays_single", "\\", "\\"},
                                         WindowMessageRow{"override_escaped",
                                                          "\xE2\x80\xAE"
                                                          "8",
                                                          "\\xE2\\x80\\xAE8"},
                                         WindowMessageRow{"right_to_left_isolated", "\xD7\xA9",
                                                          "\xE2\x81\xA8\xD7\xA9\xE2\x81\xA9"},
                                         WindowMessageRow{"long_line_cut", std::string(20'000, 'x'),
                                                          std::string(64, 'x') + "\xE2\x80\xA6"}),
                         RowName{});

struct BreakRow {
    std::string name;
    std::string message;
    int widest;
    std::string shown;

    friend void PrintTo(const BreakRow& row, std::ostream* os) { *os << row.name; }
};

// A pixel for each character (code point), three for a W, as a font measures its text.
int Measure(std::string_view text) {
    int width = 0;
    for (const char c : text)
        width += c == 'W' ? 3 : (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return width;
}

class BreakWideRunsTest : public testing::TestWithParam<BreakRow> {};

// A wide run breaks after the last whole character that fits, and again for the rest.
TEST_P(BreakWideRunsTest, BreaksEveryRunThatIsTooWide) {
    // The number of calls to the measure callback is counted. For 20,000 W's shown as 203 lines,
    // the bound is 1 + 203·40 = 8,121 calls, well below one call per character.
    int measures = 0;
    const std::string shown =
        shell::BreakWideRuns(GetParam().message, GetParam().widest, [&](std::string_view text) {
            ++measures;
            return Measure(text);
        });
    EXPECT_EQ(shown, GetParam().shown);
    // A few measures for each line shown, never one for each character.
    const auto lines = std::count(shown.begin(), shown.end(), '\n') + 1;
    EXPECT_LE(measures, 1 + lines * 40);
}

// At width 150, the quote plus 49 W's measures 1 + 147 = 148. One more W would make 151, so the
// run breaks after 49 W's and the remaining 15 start the next line.
const std::string WideMessage =
    "'" + std::string(64, 'W') + "\xE2\x80\xA6' is not a valid integer value.";

// Some worked cases: at width 4, ten letters split 4+4+2. A W measures 3, so width 7 fits two. A
// mark stays with its letter, so the pair of width 2 fills a line alone. A single W wider than the
// limit is kept whole. Runs separated by spaces are left unbroken, since the box wraps at spaces.
// 99 W's measure 297, within 299, while 100 would measure 300.
INSTANTIATE_TEST_SUITE_P(
    Rows, BreakWideRunsTest,
    testing::Values(
        BreakRow{"fits_as_it_is", "'x' is not a valid integer value.", 33,
                 "'x' is not a valid integer value."},
        BreakRow{"empty", "", 0, ""},
        BreakRow{"run_by_characters", "abcdefghij", 4, "abcd\nefgh\nij"},
        BreakRow{"spaces_left_to_the_box", "aa bb cc dd", 5, "aa bb cc dd"},
        BreakRow{"run_among_words", "'xxxxxxxxxx' is not", 6, "'xxxxx\nxxxxx' is not"},
        BreakRow{"runs_between_spaces", "  abcdef  abcdef ", 3, "  abc\ndef  abc\ndef "},
        BreakRow{"wide_characters", "WWWWW", 7, "WW\nWW\nW"},
        BreakRow{"multibyte_characters_whole", "\xD0\xB6\xD0\xB6\xD0\xB6\xD0\xB6\xD0\xB6", 2,
                 "\xD0\xB6\xD0\xB6\n\xD0\xB6\xD0\xB6\n\xD0\xB6"},
        BreakRow{"mark_stays_with_its_letter",
                 "ae\xCC\x81"
                 "e\xCC\x81",
                 2, "a\ne\xCC\x81\ne\xCC\x81"},
        BreakRow{"line_breaks_kept", "abc\nabcdef", 3, "abc\nabc\ndef"},
        BreakRow{"character_wider_than_all", "W", 1, "W"},
        BreakRow{"long_run_of_wide_characters", std::string(20'000, 'W'), 299,
                 [] {
                     // 20,000/99 gives 202 full lines of 99 W's, and the remaining 2 W's form the
                     // last line, which has no break after it.
                     std::string lines;
                     for (int i = 0; i < 20'000 / 99; ++i)
                         lines += std::string(99, 'W') + '\n';
                     return lines + std::string(20'000 % 99, 'W');
                 }()},
        BreakRow{"quoted_wide_text", WideMessage, 150,
                 "'" + std::string(49, 'W') + "\n" + std::string(15, 'W') +
                     "\xE2\x80\xA6' is not a valid integer value."}),
    RowName{});

// The run width is three quarters of the work area, truncated: 640 gives 480, and 1281·3/4 =
// 960.75 gives 960.
TEST(MessageRunWidthTest, LeavesAQuarterOfTheWorkAreaToTheBox) {
    EXPECT_EQ(shell::MessageRunWidth(640), 480);
    EXPECT_EQ(shell::MessageRunWidth(1281), 960);
}

} // namespace
