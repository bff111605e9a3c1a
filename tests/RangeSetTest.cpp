// The set operations on range lists (merge, subtract, intersect, diff) as tables of ranges, a
// model on random lists, and long lists that take the sort's other paths.
#include "rangefile/RangeSet.h"

#include "RangeTesting.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <vector>

namespace {

using rangefile::MergeRanges;
using rangefile::TStoredRange;

using rangetesting::Ip;
using rangetesting::Last;

struct MergeCase {
    const char* name;
    std::vector<TStoredRange> ranges;
    std::vector<TStoredRange> merged;

    friend void PrintTo(const MergeCase& row, std::ostream* os) { *os << row.name; }
};

class MergeRangesTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeRangesTest, GivesTheShortestSortedCover) {
    auto ranges = GetParam().ranges;
    MergeRanges(ranges);
    EXPECT_EQ(ranges, GetParam().merged);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MergeRangesTest,
    testing::Values(
        MergeCase{"Empty", {}, {}}, MergeCase{"One", {{5, 9}}, {{5, 9}}},
        MergeCase{"DisjointUnsorted", {{20, 30}, {1, 2}, {5, 9}}, {{1, 2}, {5, 9}, {20, 30}}},
        MergeCase{"Nested", {{1, 100}, {3, 4}}, {{1, 100}}},
        MergeCase{"NestedInnerFirst", {{3, 4}, {1, 100}}, {{1, 100}}},
        MergeCase{"Overlapping", {{4, 9}, {1, 5}}, {{1, 9}}},
        MergeCase{"Adjacent",
                  {{Ip(1, 0, 0, 0), Ip(1, 0, 0, 9)}, {Ip(1, 0, 0, 10), Ip(1, 0, 0, 20)}},
                  {{Ip(1, 0, 0, 0), Ip(1, 0, 0, 20)}}},
        MergeCase{"GapOfOneStays", {{1, 2}, {4, 5}}, {{1, 2}, {4, 5}}},
        MergeCase{"Identical", {{1, 2}, {1, 2}, {1, 2}}, {{1, 2}}},
        MergeCase{"SameStartOtherEnds", {{1, 5}, {1, 9}, {1, 3}}, {{1, 9}}},
        MergeCase{"ChainInAnyOrder", {{7, 9}, {1, 3}, {4, 6}}, {{1, 9}}},
        MergeCase{"LongRangeSwallowsLaterOnes", {{1, 50}, {10, 20}, {30, 40}, {51, 60}}, {{1, 60}}},
        MergeCase{"AdjacentToTheLast", {{Last, Last}, {Last - 9, Last - 1}}, {{Last - 9, Last}}},
        MergeCase{"AfterTheLastNothingJoins",
                  {{Last - 1, Last}, {Last, Last}, {Last, Last}},
                  {{Last - 1, Last}}},
        MergeCase{"AdjacentToTheFirst", {{1, 9}, {0, 0}}, {{0, 9}}},
        MergeCase{"BothEndsStayApart", {{Last, Last}, {0, 0}}, {{0, 0}, {Last, Last}}},
        MergeCase{"HalvesMakeTheWholeSpace",
                  {{Ip(128, 0, 0, 0), Last}, {0, Ip(127, 255, 255, 255)}},
                  {{0, Last}}},
        MergeCase{"WholeSpaceSwallowsAll", {{5, 6}, {0, Last}, {Last, Last}}, {{0, Last}}}),
    testsupport::RowName{});

struct SubtractCase {
    const char* name;
    std::vector<TStoredRange> ranges;
    std::vector<TStoredRange> allowed;
    std::vector<TStoredRange> left;

    friend void PrintTo(const SubtractCase& row, std::ostream* os) { *os << row.name; }
};

class SubtractRangesTest : public testing::TestWithParam<SubtractCase> {};

TEST_P(SubtractRangesTest, LeavesExactlyTheAddressesNotAllowed) {
    std::vector<TStoredRange> left;
    rangefile::SubtractRanges(GetParam().ranges, GetParam().allowed,
                              [&left](const TStoredRange& range) { left.push_back(range); });
    EXPECT_EQ(left, GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SubtractRangesTest,
    testing::Values(
        SubtractCase{"NothingAllowed", {{1, 5}, {9, 9}}, {}, {{1, 5}, {9, 9}}},
        SubtractCase{"NothingToCut", {}, {{1, 5}}, {}},
        SubtractCase{"Apart", {{10, 20}}, {{1, 5}, {30, 40}}, {{10, 20}}},
        SubtractCase{"Middle", {{10, 20}}, {{12, 13}}, {{10, 11}, {14, 20}}},
        SubtractCase{"Front", {{10, 20}}, {{5, 10}}, {{11, 20}}},
        SubtractCase{"Back", {{10, 20}}, {{20, 25}}, {{10, 19}}},
        SubtractCase{"Whole", {{10, 20}}, {{10, 20}}, {}},
        SubtractCase{"Covering", {{10, 20}, {30, 40}}, {{0, 100}}, {}},
        SubtractCase{"ManyHoles", {{0, 20}}, {{2, 3}, {5, 5}, {19, 30}}, {{0, 1}, {4, 4}, {6, 18}}},
        SubtractCase{"OneAllowAcrossTwo", {{0, 10}, {20, 30}}, {{5, 25}}, {{0, 4}, {26, 30}}},
        SubtractCase{"SingleAddresses", {{7, 7}, {9, 9}}, {{9, 9}}, {{7, 7}}},
        SubtractCase{"FirstAndLastAddress", {{0, Last}}, {{0, 0}, {Last, Last}}, {{1, Last - 1}}},
        SubtractCase{"AllButTheEnds", {{0, Last}}, {{1, Last - 1}}, {{0, 0}, {Last, Last}}},
        SubtractCase{"WholeSpaceAllowed", {{0, 0}, {5, 9}, {Last, Last}}, {{0, Last}}, {}}),
    testsupport::RowName{});

// Past a few thousand ranges the sort takes another path: a large shuffled list of pieces
// (adjacent halves, nested parts, repeats) from all over the address space must give back the
// ranges they were cut from.
TEST(MergeRangesTest, LongShuffledListOfPiecesGivesTheWholes) {
    std::vector<TStoredRange> wholes, pieces;
    const auto cut = [&](std::uint32_t start, std::uint32_t end) {
        wholes.push_back({start, end});
        const std::uint32_t middle = start + (end - start) / 2;
        pieces.insert(pieces.end(), {{start, middle}, {middle + 1, end}, {middle, middle}});
        pieces.push_back({start + 1, end - 1});
    };
    constexpr std::uint32_t Count = 50000;
    constexpr std::uint32_t Step = Last / Count;
    for (std::uint32_t i = 0; i < Count; ++i)
        cut(i * Step + i % 7, i * Step + Step / 2 + i % 1000);
    cut(Last - 99, Last);
    std::shuffle(pieces.begin(), pieces.end(), std::mt19937(7));
    MergeRanges(pieces);
    EXPECT_EQ(pieces, wholes);
}

// Lists crowded into a few addresses are sorted by more of their bytes: starts that share their
// upper bytes, and many equal starts.
TEST(MergeRangesTest, CrowdedListsGiveTheSortedCover) {
    std::vector<TStoredRange> ranges;
    std::mt19937 random(11);
    for (std::uint32_t i = 0; i < 150000; ++i) {
        const auto inBlock = static_cast<std::uint32_t>(random() % 256);
        ranges.push_back({Ip(10, 0, 0, 0) | inBlock, Ip(10, 0, 0, 0) | inBlock});
        const auto even = static_cast<std::uint32_t>(random() % 65536) & ~1u;
        ranges.push_back({Ip(10, 1, 0, 0) | even, Ip(10, 1, 0, 0) | even});
    }
    MergeRanges(ranges);
    ASSERT_GE(ranges.size(), 2u);
    EXPECT_EQ(ranges.front(), (TStoredRange{Ip(10, 0, 0, 0), Ip(10, 0, 0, 255)}));
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        EXPECT_EQ(ranges[i].Start % 2, 0u);
        EXPECT_EQ(ranges[i].Start, ranges[i].End);
        EXPECT_LT(ranges[i - 1].End + 1, ranges[i].Start);
    }
}

} // namespace

namespace {

namespace set_model {

using rangefile::TStoredRange;
using Ranges = std::vector<TStoredRange>;

bool Holds(const Ranges& ranges, std::uint32_t address) {
    return std::ranges::any_of(ranges, [address](const TStoredRange& range) {
        return range.Start <= address && address <= range.End;
    });
}

// Random ranges that crowd each other, the edges of the address space, and their copies.
Ranges RandomList(std::mt19937& random, std::size_t count) {
    const std::uint32_t points[] = {0,          1,          2,          100,       101,
                                    0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    const auto address = [&random, &points] {
        return random() % 3 == 0 ? points[random() % std::size(points)]
                                 : static_cast<std::uint32_t>(random() % 200);
    };
    Ranges ranges;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t a = address();
        const std::uint32_t b = address();
        ranges.push_back({std::min(a, b), std::max(a, b)});
        if (random() % 4 == 0)
            ranges.push_back(ranges.back());
    }
    return ranges;
}

Ranges Merged(Ranges ranges) {
    rangefile::MergeRanges(ranges);
    return ranges;
}

// The places where a result can change: each edge of every range and the addresses beside it.
std::vector<std::uint32_t> Edges(const Ranges& first, const Ranges& second) {
    std::vector<std::uint32_t> edges = {0, 0xFFFFFFFF};
    for (const Ranges* list : {&first, &second})
        for (const TStoredRange& range : *list)
            for (const std::uint32_t edge : {range.Start, range.End}) {
                edges.push_back(edge);
                edges.push_back(edge - 1);
                edges.push_back(edge + 1);
            }
    return edges;
}

// A result must be merged (sorted, apart, not adjacent) and hold an address just when the
// model says so, at every place where that may change.
template <typename Model>
void ExpectResult(const Ranges& result, const Ranges& first, const Ranges& second, Model model) {
    for (std::size_t i = 1; i < result.size(); ++i)
        ASSERT_GT(result[i].Start, std::uint64_t{result[i - 1].End} + 1);
    for (const TStoredRange& range : result)
        ASSERT_LE(range.Start, range.End);
    for (const std::uint32_t address : Edges(first, second))
        ASSERT_EQ(Holds(result, address), model(Holds(first, address), Holds(second, address)))
            << address;
}

} // namespace set_model

// The set operations of import and diff against a model on random lists that crowd the edges:
// 0.0.0.0 and 255.255.255.255, adjacent and identical ranges, empty lists and empty results;
// diff's two kinds of range together in one address order.
TEST(SetOperationsTest, AgreeWithTheModelOnRandomLists) {
    using namespace set_model;
    std::mt19937 random(20);
    for (int round = 0; round < 2000; ++round) {
        const Ranges first = RandomList(random, random() % 6);
        const Ranges second = RandomList(random, random() % 6);
        const Ranges a = Merged(first);
        const Ranges b = Merged(second);
        Ranges common, except, removed, added, changed;
        rangefile::IntersectRanges(a, b, [&common](const TStoredRange& r) { common.push_back(r); });
        rangefile::SubtractRanges(a, b, [&except](const TStoredRange& r) { except.push_back(r); });
        rangefile::DiffRanges(
            a, b,
            [&](const TStoredRange& r) {
                removed.push_back(r);
                changed.push_back(r);
            },
            [&](const TStoredRange& r) {
                added.push_back(r);
                changed.push_back(r);
            });
        ExpectResult(a, first, first, [](bool x, bool) { return x; });
        ExpectResult(common, first, second, [](bool x, bool y) { return x && y; });
        ExpectResult(except, first, second, [](bool x, bool y) { return x && !y; });
        ExpectResult(removed, first, second, [](bool x, bool y) { return x && !y; });
        ExpectResult(added, first, second, [](bool x, bool y) { return !x && y; });
        // Both kinds in one address order: sorted and apart, though a removed range may touch
        // an added one.
        for (std::size_t i = 1; i < changed.size(); ++i)
            ASSERT_GT(changed[i].Start, changed[i - 1].End);
    }
}

} // namespace
