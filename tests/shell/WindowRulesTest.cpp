// The window rules that both front ends share, without any window: scaling, placement, the
// error message's full stop, and the file that a press writes from the memo's text.
#include "WindowRules.h"

#include "TestSupport.h"
#include "rangefile/RangeFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using testsupport::Bytes;
using testsupport::HexBytes;
using testsupport::RowName;

struct ScaleRow {
    std::string name;
    int design;
    int textHeight;
    int pixels;

    friend void PrintTo(const ScaleRow& row, std::ostream* os) { *os << row.name; }
};

class ScaleToTextHeightTest : public testing::TestWithParam<ScaleRow> {};

TEST_P(ScaleToTextHeightTest, RoundsToTheNearestPixel) {
    EXPECT_EQ(shell::ScaleToTextHeight(GetParam().design, GetParam().textHeight),
              GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScaleToTextHeightTest,
                         testing::Values(ScaleRow{"design_font", 348, 13, 348},
                                         ScaleRow{"larger_font", 218, 16, 268},
                                         ScaleRow{"smaller_font_rounds", 17, 12, 16}),
                         RowName{});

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
    shell::RunShowingExceptions(
        [] { rangefile::ParseRangeLine("1.2.3.4-5.6.7." + GetParam().text); },
        [&shown](const std::string& message) { shown.push_back(message); });
    EXPECT_EQ(shown,
              std::vector<std::string>{"'" + GetParam().shown + "' is not a valid integer value."});
}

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

// Each row runs in a scratch working directory, where the press writes its file.
class WriteMemoTextTest : public testing::Test {
protected:
    WriteMemoTextTest() : oldCurrent_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.Path());
    }
    ~WriteMemoTextTest() override { std::filesystem::current_path(oldCurrent_); }

    Bytes RangeFile() const { return testsupport::ReadBytes(dir_ / rangefile::RangeFileName); }

private:
    testsupport::TempDir dir_;
    std::filesystem::path oldCurrent_;
};

const std::string OneRecord = "00000000 0100A8C0 FE00A8C0 0D0A";
const std::string Range = "192.168.0.1-192.168.0.254";

struct MemoTextRow {
    std::string name;
    std::string text;
    std::string file;

    friend void PrintTo(const MemoTextRow& row, std::ostream* os) { *os << row.name; }
};

class WriteMemoTextRowsTest : public WriteMemoTextTest,
                              public testing::WithParamInterface<MemoTextRow> {};

TEST_P(WriteMemoTextRowsTest, SplitsAtLineBreaksOnly) {
    shell::WriteMemoText(GetParam().text);
    EXPECT_EQ(RangeFile(), HexBytes(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteMemoTextRowsTest,
                         testing::Values(MemoTextRow{"empty", "", "110300000000"},
                                         MemoTextRow{"one_line", Range, "110301000000" + OneRecord},
                                         MemoTextRow{"trailing_break_adds_no_line", Range + "\r\n",
                                                     "110301000000" + OneRecord},
                                         MemoTextRow{"crlf_breaks", Range + "\r\n" + Range,
                                                     "110302000000" + OneRecord + OneRecord},
                                         MemoTextRow{"lf_breaks", Range + "\n" + Range + "\n",
                                                     "110302000000" + OneRecord + OneRecord},
                                         MemoTextRow{"cr_alone_breaks", Range + "\r" + Range + "\r",
                                                     "110302000000" + OneRecord + OneRecord},
                                         MemoTextRow{"line_past_4096_is_not_cut",
                                                     std::string(5000, ' ') + Range,
                                                     "110301000000" + OneRecord}),
                         RowName{});

TEST_F(WriteMemoTextTest, SecondBreakAtTheEndFailsOnTheEmptyLineAndKeepsTheOldFile) {
    testsupport::WriteBytes(rangefile::RangeFileName, HexBytes("AA"));
    try {
        shell::WriteMemoText("10.0.0.1-10.0.0.9\r\n\r\n");
        FAIL() << "no error";
    } catch (const rangefile::EConvertError& error) {
        EXPECT_EQ(shell::WithFullStop(error.Message()), "'' is not a valid integer value.");
        EXPECT_EQ(error.LineIndex(), 1u);
    }
    EXPECT_EQ(RangeFile(), HexBytes("AA"));
}

} // namespace
