// The store that import keeps ranges in until the merge: a long list's merge, its parts sorted on
// threads, gives what rangefile::MergeRanges gives on one, whether the ranges were kept apart by
// their first byte as they came or not.
#include "import/RangeStore.h"

#include "rangefile/RangeSet.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using rangefile::TStoredRange;

struct StoreCase {
    std::string Name;
    // The bits of the starts that vary; the others are those of Base.
    std::uint32_t Spread;
    std::uint32_t Base;
    // The longest range, less one.
    std::uint32_t Length;
};

class RangeStoreMergeTest : public testing::TestWithParam<StoreCase> {};

// How the store takes a list: nothing expected (one vector); told of a long list, so that the
// ranges are kept apart by their first byte, given at once or in batches as from a list's reader.
void AddAll(vantrel::cli::RangeStore& store, const std::vector<TStoredRange>& ranges,
            std::size_t batch) {
    for (std::size_t at = 0; at < ranges.size(); at += batch)
        store.AddMany(std::span(ranges).subspan(at, std::min(batch, ranges.size() - at)));
}

struct Taking {
    const char* name;
    std::uint64_t expectedBytes;
    std::size_t batch;
};

constexpr Taking Takings[] = {
    {"nothing expected", 0, SIZE_MAX},
    {"long list, at once", 64 << 20, SIZE_MAX},
    {"long list, in batches", 64 << 20, 1000},
};

void ExpectSame(const std::vector<TStoredRange>& got, const std::vector<TStoredRange>& expected,
                const char* how) {
    ASSERT_EQ(got.size(), expected.size()) << how;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(got[i].Start, expected[i].Start) << i << " " << how;
        ASSERT_EQ(got[i].End, expected[i].End) << i << " " << how;
    }
}

std::vector<TStoredRange> RandomRanges(const StoreCase& row, std::size_t count) {
    std::mt19937 random(30);
    std::vector<TStoredRange> ranges;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t start = row.Base | (static_cast<std::uint32_t>(random()) & row.Spread);
        const std::uint32_t length = static_cast<std::uint32_t>(random()) % (row.Length + 1);
        ranges.push_back({start, start > UINT32_MAX - length ? UINT32_MAX : start + length});
    }
    // The ends of the address space, and a range over whole parts, which joins the first ranges
    // of the next.
    ranges.push_back({0, 0});
    ranges.push_back({UINT32_MAX, UINT32_MAX});
    ranges.push_back({0xFFFFFF00u, UINT32_MAX});
    ranges.push_back({0x05000000u, 0x0A000010u});
    return ranges;
}

TEST_P(RangeStoreMergeTest, GivesWhatOneThreadGives) {
    // Past the length sorted on threads.
    const std::vector<TStoredRange> ranges = RandomRanges(GetParam(), 400000);
    std::vector<TStoredRange> expected = ranges;
    rangefile::MergeRanges(expected);
    for (const Taking& taking : Takings) {
        vantrel::cli::RangeStore store;
        store.Expect(taking.expectedBytes);
        AddAll(store, ranges, taking.batch);
        // Handed on as the parts are done, and held merged after.
        std::vector<TStoredRange> handed;
        store.Merge([&handed](std::span<const TStoredRange> many) {
            EXPECT_FALSE(many.empty());
            handed.insert(handed.end(), many.begin(), many.end());
        });
        ExpectSame(handed, expected, taking.name);
        ExpectSame(store.Ranges(), expected, taking.name);
    }
}

// Unmerged, the store holds the same ranges kept apart by the first byte as in one vector (in
// another order; a range that continues the one added before it joins it either way), and takes
// more after that.
TEST_P(RangeStoreMergeTest, HoldsTheSameRangesUnmerged) {
    const std::vector<TStoredRange> ranges = RandomRanges(GetParam(), 100000);
    const auto byStart = [](std::vector<TStoredRange> list) {
        std::sort(list.begin(), list.end(), [](const TStoredRange& a, const TStoredRange& b) {
            return a.Start != b.Start ? a.Start < b.Start : a.End < b.End;
        });
        return list;
    };
    std::vector<TStoredRange> expected = ranges;
    rangefile::MergeRanges(expected);
    for (const Taking& taking : Takings) {
        vantrel::cli::RangeStore store;
        vantrel::cli::RangeStore oneVector;
        store.Expect(taking.expectedBytes);
        AddAll(store, ranges, taking.batch);
        AddAll(oneVector, ranges, taking.batch);
        ExpectSame(byStart(store.Ranges()), byStart(oneVector.Ranges()), taking.name);
        AddAll(store, ranges, taking.batch);
        store.Merge();
        ExpectSame(store.Ranges(), expected, taking.name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RangeStoreMergeTest,
    testing::Values(
        // Every first byte, few ranges joined.
        StoreCase{"AllFirstBytes", UINT32_MAX, 0, 255},
        // One first byte holds them all: its part is longer than a sort's spare buffer.
        StoreCase{"OneFirstByte", 0x00FFFFFFu, 0x0A000000u, 15},
        // Two first bytes, ranges that overlap and touch across the parts' edges.
        StoreCase{"OverlappingAcrossParts", 0x01FFFFFFu, 0xFE000000u, 0x01000000u},
        // Every range joins the one before: each part ends as a single range.
        StoreCase{"AllJoined", 0x0300FFFFu, 0x10000000u, 0x00010000u}),
    [](const testing::TestParamInfo<StoreCase>& row) { return row.param.Name; });

// A long list squeezed while kept apart by the first byte: 1,200,000 ranges, each distinct one
// three times, pass the ranges held before a squeeze, which merges those read so far and takes
// the rest in the one vector.
TEST(RangeStoreTest, SqueezedWhileKeptApart) {
    const std::vector<TStoredRange> ranges =
        RandomRanges({"AllFirstBytes", UINT32_MAX, 0, 255}, 400000);
    std::vector<TStoredRange> expected = ranges;
    rangefile::MergeRanges(expected);
    for (const Taking& taking : Takings) {
        vantrel::cli::RangeStore store;
        store.Expect(taking.expectedBytes);
        for (int round = 0; round < 3; ++round)
            AddAll(store, ranges, taking.batch);
        store.Merge();
        ExpectSame(store.Ranges(), expected, taking.name);
    }
}

// An empty store merges to nothing, told of a long list or not.
TEST(RangeStoreTest, EmptyMergesToNothing) {
    for (const Taking& taking : Takings) {
        vantrel::cli::RangeStore store;
        store.Expect(taking.expectedBytes);
        store.AddMany({});
        store.Merge();
        EXPECT_TRUE(store.Ranges().empty()) << taking.name;
    }
}

} // namespace
