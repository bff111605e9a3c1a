// How input bytes become lines (line ends, byte order marks, UTF-16, binary input, the line
// length limit).
#include "rangefile/RangeText.h"

#include "TestSupport.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace rangefile;
using testsupport::RowName;
using testsupport::Utf16Bytes;
using Lines = std::vector<std::string>;

// A source that hands out text at most chunk bytes a read, as a pipe may.
auto InChunks(std::string_view text, std::size_t chunk) {
    return [text, chunk](std::span<char> buffer) mutable {
        const std::size_t count = std::min({chunk, buffer.size(), text.size()});
        text.copy(buffer.data(), count);
        text.remove_prefix(count);
        return count;
    };
}

enum class TReading { ByLine, ByBlock, ByBlockTakingRoom };

const char* ReadingName(TReading reading) {
    switch (reading) {
    case TReading::ByLine:
        return "by line";
    case TReading::ByBlock:
        return "by block";
    case TReading::ByBlockTakingRoom:
        return "by block, taking the reader's room";
    }
    return "";
}

constexpr TReading Readings[] = {TReading::ByLine, TReading::ByBlock, TReading::ByBlockTakingRoom};

// Every line the reader hands out, one at a time with Next(), or a block at a time with
// NextBlock() split by SplitLines: all must give the same lines. Taking the reader's room after
// each block, a block is split only three blocks later, in the room taken, which the reader must
// not write meanwhile; then that room is given back in exchange for the next. The first rooms
// given are of several sizes. Lines read before an error stay in lines.
void ReadAll(TTextReader& reader, TReading reading, Lines& lines) {
    if (reading == TReading::ByLine) {
        while (const auto line = reader.Next())
            lines.emplace_back(*line);
        return;
    }
    // Blocks not split yet, with the rooms that hold them.
    std::deque<std::pair<std::string_view, std::vector<char>>> held;
    std::size_t taken = 0;
    const auto splitOldest = [&held, &lines] {
        for (const std::string_view line : SplitLines(held.front().first))
            lines.emplace_back(line);
        std::vector<char> room = std::move(held.front().second);
        held.pop_front();
        return room;
    };
    try {
        while (const auto block = reader.NextBlock()) {
            if (reading == TReading::ByBlock) {
                for (const std::string_view line : SplitLines(*block))
                    lines.emplace_back(line);
                continue;
            }
            std::vector<char> room =
                held.size() == 3
                    ? splitOldest()
                    : std::vector<char>(std::vector<std::size_t>{0, 7, 1 << 12}[taken]);
            ++taken;
            reader.ExchangeText(room);
            held.emplace_back(*block, std::move(room));
        }
    } catch (...) {
        while (!held.empty())
            splitOldest();
        throw;
    }
    while (!held.empty())
        splitOldest();
}

struct SplitCase {
    const char* name;
    std::string text;
    Lines lines;

    friend void PrintTo(const SplitCase& row, std::ostream* os) { *os << row.name; }
};

class SplitLinesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, BreaksAtCrLfLfAndCrAlone) {
    const auto views = SplitLines(GetParam().text);
    EXPECT_EQ(Lines(views.begin(), views.end()), GetParam().lines);
}

// The reader, fed in pieces of any size, finds the same lines in the same text.
TEST_P(SplitLinesTest, ReaderInChunksOfAnySizeAgrees) {
    for (const TReading reading : Readings) {
        for (const std::size_t chunk : {1u, 2u, 3u, 5u, 1u << 16}) {
            TTextReader reader(InChunks(GetParam().text, chunk));
            Lines lines;
            ReadAll(reader, reading, lines);
            EXPECT_EQ(lines, GetParam().lines)
                << "chunks of " << chunk << ", " << ReadingName(reading);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SplitLinesTest,
                         testing::Values(SplitCase{"Empty", "", {}},
                                         SplitCase{"NoBreak", "a", {"a"}},
                                         SplitCase{"FinalBreakAddsNoLine", "a\n", {"a"}},
                                         SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                                         SplitCase{"EmptyLineCounts", "a\n\n", {"a", ""}},
                                         SplitCase{"OnlyABreak", "\n", {""}},
                                         SplitCase{"CrAlone", "a\rb\r", {"a", "b"}},
                                         SplitCase{"CrCrIsAnEmptyLine", "a\r\rb", {"a", "", "b"}},
                                         SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                                         SplitCase{"Mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                                         SplitCase{"BomInsideStays",
                                                   "a\n\xEF\xBB\xBF"
                                                   "b",
                                                   {"a", "\xEF\xBB\xBF"
                                                         "b"}}),
                         RowName{});

// A cut at the end of the line holding a byte leaves whole lines on both sides, a CR LF whole.
TEST(LineEndFromTest, EndsAfterTheLineBreakOfTheLineHoldingTheByte) {
    EXPECT_EQ(LineEndFrom("ab\ncd\nef", 0), 3u);
    EXPECT_EQ(LineEndFrom("ab\ncd\nef", 2), 3u);
    EXPECT_EQ(LineEndFrom("ab\ncd\nef", 3), 6u);
    EXPECT_EQ(LineEndFrom("ab\r\ncd", 2), 4u);
    EXPECT_EQ(LineEndFrom("ab\r\ncd", 3), 4u);
    EXPECT_EQ(LineEndFrom("ab\rcd\n", 1), 3u);
    EXPECT_EQ(LineEndFrom("ab\r", 1), 3u);
    EXPECT_EQ(LineEndFrom("ab\ncd", 4), 5u);
    EXPECT_EQ(LineEndFrom("ab", 9), 2u);
    EXPECT_EQ(LineEndFrom("", 0), 0u);
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    TTextEncoding encoding;
    Lines lines;

    friend void PrintTo(const DecodeCase& row, std::ostream* os) { *os << row.name; }
};

class TextReaderDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(TextReaderDecodeTest, GivesUtf8Lines) {
    for (const std::size_t chunk : {1u, 3u, 1u << 16}) {
        TTextReader reader(InChunks(GetParam().bytes, chunk));
        Lines lines;
        ReadAll(reader, TReading::ByLine, lines);
        EXPECT_EQ(lines, GetParam().lines) << "chunks of " << chunk;
        EXPECT_EQ(reader.Encoding(), GetParam().encoding);
    }
}

const std::string Replacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Table, TextReaderDecodeTest,
    testing::Values(
        DecodeCase{"Utf8BomSkipped",
                   "\xEF\xBB\xBF"
                   "1.2.3.4\r\n",
                   TTextEncoding::Utf8,
                   {"1.2.3.4"}},
        DecodeCase{"Utf8BomAlone", "\xEF\xBB\xBF", TTextEncoding::Utf8, {}},
        DecodeCase{"Utf16LittleEndian",
                   Utf16Bytes(u"1.2.3.4\r\nранги\r", true),
                   TTextEncoding::Utf16LE,
                   {"1.2.3.4", "ранги"}},
        DecodeCase{"Utf16BigEndian",
                   Utf16Bytes(u"1.2.3.4\nранги", false),
                   TTextEncoding::Utf16BE,
                   {"1.2.3.4", "ранги"}},
        DecodeCase{"Utf16SurrogatePair",
                   Utf16Bytes(u"a\U0001F600b", true),
                   TTextEncoding::Utf16LE,
                   {"a\xF0\x9F\x98\x80"
                    "b"}},
        DecodeCase{"Utf16UnpairedSurrogates",
                   Utf16Bytes(std::u16string{u'a', char16_t(0xDC00), u'b', char16_t(0xD800)}, true),
                   TTextEncoding::Utf16LE,
                   {"a" + Replacement + "b" + Replacement}},
        DecodeCase{"Utf16OddLastByte",
                   Utf16Bytes(u"a", false) + "\x01",
                   TTextEncoding::Utf16BE,
                   {"a" + Replacement}}),
    RowName{});

// A source of the same text again and again, without end; it counts what it handed out.
struct EndlessSource {
    std::string text;
    std::size_t handed = 0;

    std::size_t operator()(std::span<char> buffer) {
        for (char& byte : buffer)
            byte = text[handed++ % text.size()];
        return buffer.size();
    }
};

struct BinaryCase {
    const char* name;
    std::string bytes;
    Lines lines;
    std::string message;
    std::size_t lineNumber;
    // How many chunks of input the reader may take: none past the one holding the NUL.
    std::size_t chunks;

    friend void PrintTo(const BinaryCase& row, std::ostream* os) { *os << row.name; }
};

class TextReaderBinaryTest : public testing::TestWithParam<BinaryCase> {};

// Binary input is refused once, at the line holding the first NUL, after every line before it,
// and without reading on: endless input (/dev/zero) ends at its first chunk.
TEST_P(TextReaderBinaryTest, IsRefusedAtTheLineHoldingTheNul) {
    for (const TReading reading : Readings) {
        SCOPED_TRACE(ReadingName(reading));
        EndlessSource source{GetParam().bytes};
        TTextReader reader(std::ref(source));
        Lines lines;
        try {
            ReadAll(reader, reading, lines);
            ADD_FAILURE() << "accepted";
        } catch (const ETextError& error) {
            EXPECT_EQ(lines, GetParam().lines);
            EXPECT_EQ(error.what(), GetParam().message);
            EXPECT_EQ(error.LineNumber(), GetParam().lineNumber);
        }
        EXPECT_LE(source.handed, GetParam().chunks << 16);
    }
}

const std::string Utf16Hint = " (text in UTF-16 needs a byte order mark)";

INSTANTIATE_TEST_SUITE_P(
    Table, TextReaderBinaryTest,
    testing::Values(
        BinaryCase{"Zeros", std::string(1, '\0'), {}, "binary input: NUL byte at offset 0", 1, 1},
        BinaryCase{"NulAfterALine",
                   std::string("1.2.3.4\n\0", 9),
                   {"1.2.3.4"},
                   "binary input: NUL byte at offset 8",
                   2,
                   1},
        BinaryCase{"NulAfterAByteOrderMark",
                   std::string("\xEF\xBB\xBF"
                               "a\n\0",
                               6),
                   {"a"},
                   "binary input: NUL byte at offset 5",
                   2,
                   1},
        BinaryCase{"LateInALongInput",
                   [] {
                       std::string text;
                       for (int i = 0; i < 10000; ++i)
                           text += "1.2.3.4\n";
                       return text + std::string("5\0\n", 3);
                   }(),
                   Lines(10000, "1.2.3.4"), "binary input: NUL byte at offset 80001", 10001, 2},
        BinaryCase{"NulAfterEveryKindOfBreak",
                   std::string("a\r\nb\rc\n\r\nd\0", 11),
                   {"a", "b", "c", ""},
                   "binary input: NUL byte at offset 10",
                   5,
                   1},
        BinaryCase{"Utf16LittleEndianWithoutBom",
                   std::string("1\0.\0\n\0", 6),
                   {},
                   "binary input: NUL byte at offset 1" + Utf16Hint,
                   1,
                   1},
        BinaryCase{"Utf16BigEndianWithoutBom",
                   std::string("\0001\0.\0\n", 6),
                   {},
                   "binary input: NUL byte at offset 0" + Utf16Hint,
                   1,
                   1},
        BinaryCase{"Utf16NulCharacter",
                   Utf16Bytes(std::u16string(1, u'\0'), true),
                   {},
                   "binary input: NUL byte at offset 2",
                   1,
                   1},
        BinaryCase{"Utf32WithItsMark",
                   std::string("\xFF\xFE\0\0"
                               "1\0\0\0",
                               8),
                   {},
                   "binary input: NUL byte at offset 2",
                   1,
                   1}),
    RowName{});

struct CountCase {
    const char* name;
    // The line breaks, taken in turn, and the lines: their numbers, or empty.
    std::vector<std::string> lineBreaks;
    std::size_t lines;
    bool emptyLines;

    friend void PrintTo(const CountCase& row, std::ostream* os) { *os << row.name; }
};

class TextReaderCountTest : public testing::TestWithParam<CountCase> {};

// Blocks are counted many bytes at a time, and a text with a CR another way: the line that an
// error names after many blocks is the same whatever the breaks, however the input arrives (a
// CR LF cut between two reads included), and however the lines are read.
TEST_P(TextReaderCountTest, ErrorsNameTheirLineAfterManyBlocks) {
    const CountCase& row = GetParam();
    std::string text;
    Lines expected;
    for (std::size_t i = 0; i < row.lines; ++i) {
        expected.push_back(row.emptyLines ? "" : std::to_string(i));
        text += expected.back() + row.lineBreaks[i % row.lineBreaks.size()];
    }
    // A NUL under the usual limit, where blocks are long, and a line past a short limit.
    const std::size_t shortLimit = 1000;
    for (const auto& [bad, message, limit] :
         {std::tuple{std::string("1.2\0\n", 5),
                     "binary input: NUL byte at offset " + std::to_string(text.size() + 3),
                     MaxLineLength},
          std::tuple{std::string(shortLimit + 1, 'a') + "\n",
                     "line longer than " + std::to_string(shortLimit) + " bytes", shortLimit}}) {
        const std::string input = text + bad;
        for (const TReading reading : Readings) {
            for (const std::size_t chunk :
                 {std::size_t{7}, std::size_t{4093}, std::size_t{1} << 16}) {
                SCOPED_TRACE(std::string(ReadingName(reading)) + ", chunks of " +
                             std::to_string(chunk) + ": " + message);
                TTextReader reader(InChunks(input, chunk), limit);
                Lines lines;
                try {
                    ReadAll(reader, reading, lines);
                    ADD_FAILURE() << "accepted";
                } catch (const ETextError& error) {
                    EXPECT_EQ(error.what(), message);
                    EXPECT_EQ(error.LineNumber(), row.lines + 1);
                }
                EXPECT_EQ(lines, expected);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextReaderCountTest,
    testing::Values(CountCase{"LineFeeds", {"\n"}, 30000, false},
                    CountCase{"CrLf", {"\r\n"}, 30000, false},
                    CountCase{"CrAlone", {"\r"}, 30000, false},
                    CountCase{"EveryKindInTurn", {"\n", "\r\n", "\r", "\r\n"}, 30000, false},
                    // Runs of line feeds longer than a byte's count holds.
                    CountCase{"OnlyLineFeeds", {"\n"}, 100000, true},
                    CountCase{"OnlyCrLf", {"\r\n"}, 50000, true}),
    RowName{});

// The hint does not depend on how the input arrives: a NUL in the first byte alone still waits
// for the bytes that tell UTF-16 from zeros.
TEST(TextReaderTest, Utf16HintDoesNotDependOnTheChunks) {
    for (const std::string& bytes : {std::string("\0001\0\n", 4), std::string(4, '\0')}) {
        TTextReader reader(InChunks(bytes, 1));
        try {
            reader.Next();
            FAIL() << "accepted";
        } catch (const ETextError& error) {
            EXPECT_EQ(std::string(error.what()).ends_with(Utf16Hint), bytes[1] == '1');
        }
    }
}

struct LengthCase {
    const char* name;
    std::string lineBreak;
    std::size_t length;
    bool accepted;

    friend void PrintTo(const LengthCase& row, std::ostream* os) { *os << row.name; }
};

class TextReaderLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(TextReaderLengthTest, LimitHoldsAtItsExactLength) {
    const std::string text =
        "first\n" + std::string(GetParam().length, 'a') + GetParam().lineBreak + "last";
    TTextReader reader(InChunks(text, text.size()));
    EXPECT_EQ(reader.Next(), "first");
    if (GetParam().accepted) {
        EXPECT_EQ(reader.Next()->size(), GetParam().length);
        EXPECT_EQ(reader.Next(), GetParam().lineBreak.empty()
                                     ? std::nullopt
                                     : std::optional<std::string_view>("last"));
        return;
    }
    try {
        reader.Next();
        FAIL() << "accepted";
    } catch (const ETextError& error) {
        EXPECT_STREQ(error.what(), "line longer than 1048576 bytes");
        EXPECT_EQ(error.LineNumber(), 2u);
    }
}

// Read a block at a time, the same lines pass, and the same line is refused.
TEST_P(TextReaderLengthTest, LimitHoldsByBlockToo) {
    const std::string line(GetParam().length, 'a');
    const std::string text = "first\n" + line + GetParam().lineBreak + "last";
    TTextReader reader(InChunks(text, text.size()));
    Lines lines;
    try {
        ReadAll(reader, TReading::ByBlock, lines);
        EXPECT_TRUE(GetParam().accepted);
        const Lines expected =
            GetParam().lineBreak.empty() ? Lines{"first", line} : Lines{"first", line, "last"};
        EXPECT_EQ(lines, expected);
    } catch (const ETextError& error) {
        EXPECT_FALSE(GetParam().accepted);
        EXPECT_EQ(lines, Lines{"first"});
        EXPECT_STREQ(error.what(), "line longer than 1048576 bytes");
        EXPECT_EQ(error.LineNumber(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextReaderLengthTest,
    testing::Values(LengthCase{"LfAtTheLimit", "\n", MaxLineLength, true},
                    LengthCase{"CrLfAtTheLimit", "\r\n", MaxLineLength, true},
                    LengthCase{"CrAtTheLimit", "\r", MaxLineLength, true},
                    LengthCase{"LfPastTheLimit", "\n", MaxLineLength + 1, false},
                    LengthCase{"CrLfPastTheLimit", "\r\n", MaxLineLength + 1, false},
                    LengthCase{"UnendedPastTheLimit", "", MaxLineLength + 1, false}),
    RowName{});

// Only as much is read as tells a byte order mark from text, so a short first line from a pipe
// that stays open is not held back.
TEST(TextReaderTest, ShortFirstLineNeedsNoMoreInput) {
    for (const std::string first : {"a\n", "\xEF\n", "\xFE\n"}) {
        int reads = 0;
        TTextReader reader([&](std::span<char> buffer) {
            if (reads++ > 0)
                throw std::runtime_error("read past the first line");
            first.copy(buffer.data(), first.size());
            return first.size();
        });
        EXPECT_EQ(reader.Next(), first.substr(0, first.size() - 1));
    }
}

// An endless line is refused without holding more than the limit and a few chunks.
TEST(TextReaderTest, EndlessLineIsRefusedInBoundedMemory) {
    EndlessSource source{"1.2.3.4-"};
    TTextReader reader(std::ref(source));
    EXPECT_THROW(reader.Next(), ETextError);
    EXPECT_LE(source.handed, MaxLineLength + 3 * (std::size_t{1} << 16));
}

// A reader of a list that stays open goes on past a bad line: each line past the limit or
// holding a NUL byte is refused with its number and the offset of its first NUL, its rest is
// dropped, and the next line is read, however the input arrives.
struct SkipCase {
    const char* name;
    std::string bytes;
    // The lines in order, a refused one as "!NUMBER: MESSAGE".
    Lines read;

    friend void PrintTo(const SkipCase& row, std::ostream* os) { *os << row.name; }
};

class TextReaderSkipTest : public testing::TestWithParam<SkipCase> {};

TEST_P(TextReaderSkipTest, RefusesEachBadLineAndReadsOn) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
        SCOPED_TRACE(chunk);
        TTextReader reader(InChunks(GetParam().bytes, chunk), 8);
        Lines read;
        for (;;) {
            try {
                const auto line = reader.Next();
                if (!line)
                    break;
                read.emplace_back(*line);
            } catch (const ETextError& error) {
                read.push_back("!" + std::to_string(error.LineNumber().value_or(0)) + ": " +
                               error.what());
                reader.SkipLine();
            }
        }
        EXPECT_EQ(read, GetParam().read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextReaderSkipTest,
    testing::Values(
        SkipCase{"LongLine", "a\n123456789xyz\nb\n", {"a", "!2: line longer than 8 bytes", "b"}},
        SkipCase{
            "LongLineLast", "a\n" + std::string(20, 'x'), {"a", "!2: line longer than 8 bytes"}},
        SkipCase{
            "LongLineEndingInCrLf", "123456789\r\nb\r\n", {"!1: line longer than 8 bytes", "b"}},
        SkipCase{"NulLine",
                 std::string("ab\nc\0d\ne", 8),
                 {"ab", "!2: binary input: NUL byte at offset 4", "e"}},
        SkipCase{"NulLinesInTurn",
                 std::string("ab\0\n\0\nc\n", 8),
                 {"!1: binary input: NUL byte at offset 2",
                  "!2: binary input: NUL byte at offset 4", "c"}},
        SkipCase{"NulsPastTheLimit",
                 "ab\n" + std::string(20, '\0') + "\r\nc",
                 {"ab", "!2: binary input: NUL byte at offset 3", "c"}},
        SkipCase{"Utf16NulsAfterAPair",
                 Utf16Bytes(std::u16string(u"\U0001F600\0\n\0\nb", 7), true),
                 {"!1: binary input: NUL byte at offset 6",
                  "!2: binary input: NUL byte at offset 10", "b"}}),
    RowName{});

} // namespace
