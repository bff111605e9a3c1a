// The store that import keeps ranges in until the merge: a long list's merge, its parts sorted on
// threads, gives what rangefile::MergeRanges gives on one.
#include "import/RangeStore.h"

#include "rangefile/RangeSet.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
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

TEST_P(RangeStoreMergeTest, GivesWhatOneThreadGives) {
    const StoreCase& row = GetParam();
    std::mt19937 random(30);
    std::vector<TStoredRange> ranges;
    // Past the length sorted on threads, and the ends of the address space among them.
    for (std::size_t i = 0; i < 400000; ++i) {
        const std::uint32_t start = row.Base | (static_cast<std::uint32_t>(random()) & row.Spread);
        const std::uint32_t length = static_cast<std::uint32_t>(random()) % (row.Length + 1);
        ranges.push_back({start, start > UINT32_MAX - length ? UINT32_MAX : start + length});
    }
    ranges.push_back({0, 0});
    ranges.push_back({UINT32_MAX, UINT32_MAX});
    ranges.push_back({0xFFFFFF00u, UINT32_MAX});
    vantrel::cli::RangeStore store;
    store.AddMany(ranges);
    store.Merge();
    std::vector<TStoredRange> expected = ranges;
    rangefile::MergeRanges(expected);
    ASSERT_EQ(store.Ranges().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(store.Ranges()[i].Start, expected[i].Start) << i;
        ASSERT_EQ(store.Ranges()[i].End, expected[i].End) << i;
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
        StoreCase{"OverlappingAcrossParts", 0x01FFFFFFu, 0xFE000000u, 0x01000000u}),
    [](const testing::TestParamInfo<StoreCase>& row) { return row.param.Name; });

} // namespace
