// Reading range files back: whole images, and the streaming reader behind "vantrel-cli dump",
// which checks the header and the size before the first record and holds one chunk at a time.
#include "rangefile/RangeFormat.h"

#include "TestSupport.h"
#include "rangefile/RangeFile.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace rangefile;
using testsupport::Bytes;
using testsupport::HexBytes;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::Utf8String;

TEST(DecodeRangeFileTest, ReadsBackWhatWasWritten) {
    TempDir dir;
    const std::vector<std::string_view> lines = {"192.168.0.1-192.168.0.254", "1.2.3.4-5.6.7.8"};
    WriteRangeFile(lines, Utf8String(dir / RangeFileName));
    const Bytes file = ReadBytes(dir / RangeFileName);
    EXPECT_EQ(DecodeRangeFile(file),
              (std::vector<TStoredRange>{{0xC0A80001, 0xC0A800FE}, {0x01020304, 0x05060708}}));
}

struct MalformedCase {
    const char* name;
    std::string hex;
    std::string message;

    friend void PrintTo(const MalformedCase& row, std::ostream* os) { *os << row.name; }
};

class DecodeMalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(DecodeMalformedTest, NamesTheOffsetOfTheFirstProblem) {
    try {
        DecodeRangeFile(HexBytes(GetParam().hex));
        FAIL() << "accepted";
    } catch (const ERangeFileFormatError& error) {
        EXPECT_EQ(error.what(), GetParam().message);
    }
}

const std::string Record = "00000000 01020304 05060708 0D0A";

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeMalformedTest,
    testing::Values(
        MalformedCase{"Empty", "", "offset 0: file ends inside the header"},
        MalformedCase{"ShortHeader", "11 03 00 00", "offset 4: file ends inside the header"},
        MalformedCase{"WrongMagicBeforeShortness", "11 04 00",
                      "offset 1: header byte is 0x04, expected 0x03"},
        MalformedCase{"PaddingNotZero", "11 03 00 00 07 00",
                      "offset 4: header byte is 0x07, expected 0x00"},
        MalformedCase{"TruncatedRecord", "11 03 01 00 00 00 00 00 00",
                      "offset 6: file ends inside record 1 (3 of 14 bytes)"},
        // The count byte fits the whole records: what follows them is extra.
        MalformedCase{"BytesAfterTheLastRecord", "11 03 01 00 00 00" + Record + "0D0A",
                      "offset 20: 2 bytes after the last record"},
        MalformedCase{"EndsInsideTheSecondRecord", "11 03 02 00 00 00" + Record + "0000",
                      "offset 20: file ends inside record 2 (2 of 14 bytes)"},
        MalformedCase{"SizeBeforeRecordBytes", "11 03 01 00 00 00 FF" + Record,
                      "offset 20: 1 byte after the last record"},
        MalformedCase{"WrongCount", "11 03 02 00 00 00" + Record,
                      "offset 2: count byte is 0x02, expected 0x01"},
        MalformedCase{"WrongTerminator", "11 03 01 00 00 00 00000000 01020304 05060708 0D0D",
                      "offset 19: record byte is 0x0D, expected 0x0A"},
        MalformedCase{"RecordPrefixNotZero", "11 03 01 00 00 00 00000100 01020304 05060708 0D0A",
                      "offset 8: record byte is 0x01, expected 0x00"}),
    testsupport::RowName{});

// A file of `size` bytes: the header, then records of the sample range, then zeros; it counts
// how many bytes the reader took.
struct CountingSource {
    Bytes header;
    std::uint64_t size;
    std::uint64_t taken = 0;

    std::size_t operator()(std::span<char> buffer) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - taken));
        for (std::size_t i = 0; i < count; ++i, ++taken)
            buffer[i] = static_cast<char>(
                taken < header.size() ? header[static_cast<std::size_t>(taken)] : 0);
        return count;
    }
};

// Huge damaged files are refused after the first chunk, whatever their size, known or not.
TEST(RangeFileReaderTest, HugeDamagedFileIsRefusedFromItsFirstChunk) {
    constexpr std::uint64_t huge = 40ull << 30;
    for (const bool sizeKnown : {true, false}) {
        CountingSource zeros{{}, huge};
        EXPECT_THROW(
            TRangeFileReader(std::ref(zeros), sizeKnown ? std::optional(huge) : std::nullopt),
            ERangeFileFormatError);
        EXPECT_LE(zeros.taken, 1u << 16);

        CountingSource headerThenZeros{HexBytes("11 03 00 00 00 00"), 6 + 14 * (256ull << 24)};
        try {
            TRangeFileReader reader(std::ref(headerThenZeros),
                                    sizeKnown ? std::optional(headerThenZeros.size) : std::nullopt);
            reader.Next();
            FAIL() << "accepted";
        } catch (const ERangeFileFormatError& error) {
            EXPECT_STREQ(error.what(), "offset 18: record byte is 0x00, expected 0x0D");
        }
        EXPECT_LE(headerThenZeros.taken, 1u << 16);
    }
}

// A known size that does not fit is refused before any record; a stream of unknown size hands
// out its whole records first and is refused at its end.
TEST(RangeFileReaderTest, SizeIsCheckedFirstWhenKnownElseAtTheEnd) {
    const Bytes file = HexBytes("11 03 02 00 00 00" + Record + Record + "00");
    for (const bool sizeKnown : {true, false}) {
        std::span<const std::uint8_t> rest(file);
        const auto oneByteAtATime = [&rest](std::span<char> buffer) {
            const std::size_t got = std::min<std::size_t>(1, rest.size());
            std::copy_n(reinterpret_cast<const char*>(rest.data()), got, buffer.begin());
            rest = rest.subspan(got);
            return got;
        };
        std::size_t read = 0;
        try {
            TRangeFileReader reader(oneByteAtATime, sizeKnown
                                                        ? std::optional<std::uint64_t>(file.size())
                                                        : std::nullopt);
            while (reader.Next())
                ++read;
            FAIL() << "accepted";
        } catch (const ERangeFileFormatError& error) {
            EXPECT_STREQ(error.what(), "offset 34: 1 byte after the last record");
        }
        EXPECT_EQ(read, sizeKnown ? 0u : 2u);
    }
}

} // namespace
