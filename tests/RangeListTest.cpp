// The list readers on images made by the tests: recognition by the first bytes, P2B of every
// version and its damage, gzip and its damage, each read through sources that hand out one
// byte at a time as well as whole chunks, since damage and records fall across reads.
#include "rangefile/RangeList.h"

#include "ListFixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using rangefile::EGzipFormatError;
using rangefile::EListFormatError;
using rangefile::TByteStream;
using rangefile::TGzipReader;
using rangefile::TListFormat;
using rangefile::TP2bReader;
using rangefile::TStoredRange;
using testsupport::Bytes;
using testsupport::CutTo;
using testsupport::Gzip;
using testsupport::P2bEntry;
using testsupport::P2bImage;
using testsupport::ToBytes;

// A source over bytes that hands out at most `step` bytes a call.
rangefile::TByteSource SourceOf(Bytes bytes, std::size_t step) {
    return [bytes = std::move(bytes), step, at = std::size_t{0}](std::span<char> buffer) mutable {
        const std::size_t count = std::min({buffer.size(), step, bytes.size() - at});
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), count, buffer.begin());
        at += count;
        return count;
    };
}

constexpr std::size_t Steps[] = {1, 3, 1 << 20};

struct P2bOutcome {
    std::vector<TStoredRange> ranges;
    // "offset N: problem" for each record that could not count, then for the damage that ended
    // the reading.
    std::vector<std::string> problems;

    friend bool operator==(const P2bOutcome&, const P2bOutcome&) = default;
    friend void PrintTo(const P2bOutcome& outcome, std::ostream* os) {
        *os << outcome.ranges.size() << " ranges;";
        for (const auto& problem : outcome.problems)
            *os << " [" << problem << "]";
    }
};

P2bOutcome ReadP2b(const Bytes& image, std::size_t step) {
    P2bOutcome outcome;
    TByteStream stream(SourceOf(image, step));
    try {
        TP2bReader reader(stream);
        while (const auto record = reader.Next()) {
            if (record->Problem)
                outcome.problems.push_back("offset " + std::to_string(record->Offset) + ": " +
                                           *record->Problem);
            else
                outcome.ranges.push_back(record->Range);
        }
    } catch (const EListFormatError& error) {
        outcome.problems.emplace_back(error.what());
    }
    return outcome;
}

const std::vector<P2bEntry> Entries = {
    {"Net A", 0x01020300, 0x010203FF},
    {"", 0, 0},
    {"Net A", 0xFFFFFFFF, 0xFFFFFFFF},
    {"Réseau", 0x0A000000, 0x0AFFFFFF},
};

std::vector<TStoredRange> RangesOf(const std::vector<P2bEntry>& entries) {
    std::vector<TStoredRange> ranges;
    for (const auto& entry : entries)
        ranges.push_back({entry.start, entry.end});
    return ranges;
}

Bytes Append(Bytes bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

Bytes Patched(Bytes bytes, std::size_t offset, std::uint8_t value) {
    bytes[offset] = value;
    return bytes;
}

struct P2bCase {
    const char* name;
    Bytes image;
    P2bOutcome expected;

    friend void PrintTo(const P2bCase& row, std::ostream* os) { *os << row.name; }
};

class P2bReaderTest : public testing::TestWithParam<P2bCase> {};

TEST_P(P2bReaderTest, ReadsEveryRecordUpToTheDamage) {
    for (const std::size_t step : Steps)
        EXPECT_EQ(ReadP2b(GetParam().image, step), GetParam().expected) << "step " << step;
}

// Version 1 and 2 records: name, start, end. The header is 8 bytes; "Net A" makes a record of
// 14 bytes, "" one of 9.
const Bytes V1 = P2bImage(1, Entries);
const Bytes V3 = P2bImage(3, Entries);
// Version 3: header 8, name count 4, names "Net A", "", "Réseau" (6 + 1 + 8), record count 4,
// then records of 12 bytes from offset 31.
constexpr std::size_t V3Records = 31;

INSTANTIATE_TEST_SUITE_P(
    Versions, P2bReaderTest,
    testing::Values(P2bCase{"Version1", V1, {RangesOf(Entries), {}}},
                    P2bCase{"Version2", P2bImage(2, Entries), {RangesOf(Entries), {}}},
                    P2bCase{"Version3", V3, {RangesOf(Entries), {}}},
                    P2bCase{"Version1Empty", P2bImage(1, {}), {}},
                    P2bCase{"Version3Empty", P2bImage(3, {}), {}}),
    testsupport::RowName{});

INSTANTIATE_TEST_SUITE_P(
    Damage, P2bReaderTest,
    testing::Values(
        P2bCase{"Version0",
                P2bImage(0, Entries),
                {{}, {"offset 7: P2B version 0, expected 1, 2 or 3"}}},
        P2bCase{"Version4",
                P2bImage(4, Entries),
                {{}, {"offset 7: P2B version 4, expected 1, 2 or 3"}}},
        P2bCase{"NoVersionByte", CutTo(V1, 7), {{}, {"offset 0: no P2B header"}}},
        P2bCase{"CutInName", CutTo(V1, 8 + 3), {{}, {"offset 8: input ends inside a record"}}},
        P2bCase{"CutInEnd",
                CutTo(V1, 8 + 14 + 9 - 1),
                {{{0x01020300, 0x010203FF}}, {"offset 22: input ends inside a record"}}},
        P2bCase{"StartAboveEnd",
                P2bImage(2, {{"x", 2, 1}, {"y", 3, 4}}),
                {{{3, 4}}, {"offset 8: start above end"}}},
        P2bCase{"Version3CutInNameCount",
                CutTo(V3, 10),
                {{}, {"offset 8: input ends inside the count of names"}}},
        P2bCase{"Version3CutInNames",
                CutTo(V3, 14),
                {{}, {"offset 12: input ends inside name 0 of 3"}}},
        P2bCase{"Version3CutInRecordCount",
                CutTo(V3, V3Records - 1),
                {{}, {"offset 27: input ends inside the count of records"}}},
        P2bCase{"Version3FewerRecordsThanCounted",
                CutTo(V3, V3Records + 12),
                {{{0x01020300, 0x010203FF}}, {"offset 43: input ends after 1 of 4 records"}}},
        P2bCase{"Version3CutInRecord",
                CutTo(V3, V3Records + 12 + 5),
                {{{0x01020300, 0x010203FF}}, {"offset 43: input ends inside a record"}}},
        P2bCase{"Version3DataAfterLastRecord",
                Append(V3, {0}),
                {RangesOf(Entries), {"offset 79: data after the last record"}}},
        P2bCase{"Version3NameIndexOutside",
                Patched(V3, V3Records + 3, 3),
                {{{0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x0A000000, 0x0AFFFFFF}},
                 {"offset 31: name index 3, but only 3 names"}}},
        P2bCase{"Version3NameIndexOutsideOneName",
                Patched(P2bImage(3, {{"x", 1, 2}}), 21, 5),
                {{}, {"offset 18: name index 5, but only 1 name"}}}),
    testsupport::RowName{});

TEST(RecognizeListTest, ByTheFirstBytesOnly) {
    const auto recognize = [](const Bytes& bytes) {
        return rangefile::RecognizeList(
            {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    };
    EXPECT_EQ(recognize(Gzip(ToBytes("1.2.3.4\n"))), TListFormat::Gzip);
    EXPECT_EQ(recognize({0x1F, 0x8B}), TListFormat::Gzip);
    EXPECT_EQ(recognize({0x1F}), TListFormat::Text);
    EXPECT_EQ(recognize(V3), TListFormat::P2b);
    // The version is the reader's to judge.
    EXPECT_EQ(recognize(P2bImage(9, {})), TListFormat::P2b);
    EXPECT_EQ(recognize(CutTo(V1, 6)), TListFormat::Text);
    EXPECT_EQ(recognize(ToBytes("1.2.3.4\n")), TListFormat::Text);
    EXPECT_EQ(recognize({}), TListFormat::Text);
}

struct GunzipOutcome {
    std::string data;
    std::optional<std::string> damage;
};

GunzipOutcome Gunzip(const Bytes& compressed, std::size_t step) {
    TByteStream stream(SourceOf(compressed, step));
    TGzipReader reader(stream);
    GunzipOutcome outcome;
    try {
        char buffer[7];
        while (const std::size_t got = reader.Read(buffer))
            outcome.data.append(buffer, got);
    } catch (const EGzipFormatError& error) {
        outcome.damage = error.what();
    }
    return outcome;
}

// Enough text that its compressed form spans several of the reader's input chunks.
std::string LongText() {
    std::string text;
    for (std::uint32_t i = 0; text.size() < 300000; i = i * 1103515245u + 12345u)
        text += std::to_string(i >> 8) + ".0.0.1\n";
    return text;
}

TEST(GzipReaderTest, GivesTheDataOfEveryMember) {
    const std::string text = LongText();
    const Bytes twoMembers = Append(Gzip(ToBytes("a\n")), Gzip(ToBytes("b\n")));
    const Bytes withEmptyMember = Append(Gzip({}), Gzip(ToBytes("c")));
    const Bytes compressed = Gzip(ToBytes(text));
    for (const std::size_t step : Steps) {
        const GunzipOutcome whole = Gunzip(compressed, step);
        EXPECT_EQ(whole.damage, std::nullopt);
        EXPECT_TRUE(whole.data == text) << "step " << step;
        EXPECT_EQ(Gunzip(twoMembers, step).data, "a\nb\n");
        const GunzipOutcome withEmpty = Gunzip(withEmptyMember, step);
        EXPECT_EQ(withEmpty.data, "c");
        EXPECT_EQ(withEmpty.damage, std::nullopt);
    }
}

TEST(GzipReaderTest, ReportsDamageWithItsOffsetAfterTheDataBeforeIt) {
    const std::string text = "1.2.3.4\n5.6.7.8\n";
    const Bytes good = Gzip(ToBytes(text));
    const std::size_t size = good.size();
    struct Row {
        const char* name;
        Bytes compressed;
        std::string data;
        std::string damage;
    };
    const Row rows[] = {
        // The last 8 bytes are the CRC and the length: all data is there, the check fails.
        {"CrcWrong", Patched(good, size - 8, good[size - 8] ^ 1), text,
         "offset " + std::to_string(size - 4) + ": broken gzip data: incorrect data check"},
        {"CutInTrailer", CutTo(good, size - 3), text,
         "offset " + std::to_string(size - 3) + ": gzip data cut short"},
        {"CutInHeader", CutTo(good, 5), "", "offset 5: gzip data cut short"},
        {"BadMethod", Patched(good, 2, 7), "",
         "offset 4: broken gzip data: unknown compression method"},
        {"GarbageAfterMember", Append(good, ToBytes("xy")), text,
         "offset " + std::to_string(size + 2) + ": broken gzip data: incorrect header check"},
    };
    for (const Row& row : rows) {
        for (const std::size_t step : Steps) {
            const GunzipOutcome outcome = Gunzip(row.compressed, step);
            EXPECT_EQ(outcome.data, row.data) << row.name << ", step " << step;
            EXPECT_EQ(outcome.damage, row.damage) << row.name << ", step " << step;
        }
    }
}

TEST(GzipReaderTest, CarriesAP2bList) {
    TByteStream raw(SourceOf(Gzip(V3), 5));
    ASSERT_EQ(rangefile::RecognizeList(raw.Peek(rangefile::ListMagicSize)), TListFormat::Gzip);
    TGzipReader gzip(raw);
    TByteStream data([&gzip](std::span<char> buffer) { return gzip.Read(buffer); });
    ASSERT_EQ(rangefile::RecognizeList(data.Peek(rangefile::ListMagicSize)), TListFormat::P2b);
    TP2bReader reader(data);
    std::vector<TStoredRange> ranges;
    while (const auto record = reader.Next())
        ranges.push_back(record->Range);
    EXPECT_EQ(ranges, RangesOf(Entries));
}

} // namespace
