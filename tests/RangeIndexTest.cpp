// The index that find looks addresses up in, against a plain scan of the records.
#include "rangefile/RangeIndex.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using rangefile::TIndexedRange;
using rangefile::TRangeIndex;
using rangefile::TStoredRange;

constexpr std::uint32_t Last = UINT32_MAX;

// What the index must give: every record that holds the address, in the file's order.
std::vector<std::uint32_t> Scan(const std::vector<TStoredRange>& records, std::uint32_t address) {
    std::vector<std::uint32_t> held;
    for (std::uint32_t i = 0; i < records.size(); ++i)
        if (records[i].Start <= address && address <= records[i].End)
            held.push_back(i + 1);
    return held;
}

std::vector<std::uint32_t> Lookup(const TRangeIndex& index, std::uint32_t address) {
    std::vector<TIndexedRange> found;
    index.Find(address, found);
    std::vector<std::uint32_t> numbers;
    for (const TIndexedRange& record : found)
        numbers.push_back(record.Record);
    return numbers;
}

TRangeIndex Indexed(const std::vector<TStoredRange>& records) {
    TRangeIndex index;
    for (const TStoredRange& record : records)
        index.Add(record);
    index.Build();
    return index;
}

// Addresses around each edge of the records, and the ends of the address space.
std::vector<std::uint32_t> Probes(const std::vector<TStoredRange>& records) {
    std::vector<std::uint32_t> probes{0, 1, Last - 1, Last};
    for (const TStoredRange& record : records)
        for (const std::uint32_t edge : {record.Start, record.End})
            probes.insert(probes.end(), {edge - 1, edge, edge + 1});
    return probes;
}

TEST(RangeIndexTest, EmptyFileHoldsNothing) {
    const TRangeIndex index = Indexed({});
    EXPECT_TRUE(Lookup(index, 0).empty());
    EXPECT_TRUE(Lookup(index, Last).empty());
}

// Nested, identical, adjacent and reversed records, the whole space and its ends, and a record
// whose start is above its end, which holds nothing but keeps its number.
TEST(RangeIndexTest, GivesEveryRecordThatHoldsTheAddressInFileOrder) {
    const std::vector<TStoredRange> records{{10, 20}, {0, Last},    {20, 10}, {15, 15}, {10, 20},
                                            {21, 30}, {Last, Last}, {0, 0},   {5, 9},   {12, 40}};
    const TRangeIndex index = Indexed(records);
    for (const std::uint32_t address : Probes(records))
        EXPECT_EQ(Lookup(index, address), Scan(records, address)) << address;
}

// Many random files, from a few records to several blocks of the tree deep, with short and long
// ranges overlapping at random: the index gives what a scan gives.
TEST(RangeIndexTest, RandomFilesGiveWhatAScanGives) {
    std::mt19937 random(20);
    for (const std::size_t size : {1u, 15u, 16u, 17u, 100u, 1000u, 5000u}) {
        std::vector<TStoredRange> records;
        std::uniform_int_distribution<std::uint32_t> start(0, 100000), length(0, 50),
            longLength(0, 20000), kind(0, 9);
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t first = start(random);
            const std::uint32_t which = kind(random);
            records.push_back(which == 0   ? TStoredRange{first, first + longLength(random)}
                              : which == 1 ? TStoredRange{first + 5, first}
                                           : TStoredRange{first, first + length(random)});
        }
        const TRangeIndex index = Indexed(records);
        for (const std::uint32_t address : Probes(records))
            ASSERT_EQ(Lookup(index, address), Scan(records, address)) << address << " in " << size;
    }
}

// Random files over the whole address space, so that the records fall under many values of the
// table's top 16 bits, with ranges that reach across them, nested and identical ones, in the
// file's order or sorted: one lookup at a time and a batch of lookups both give what a scan gives,
// for addresses at every edge and at random.
TEST(RangeIndexTest, RandomFilesOverTheWholeSpaceInBatches) {
    std::mt19937 random(30);
    std::uniform_int_distribution<std::uint32_t> anywhere(0, Last), kind(0, 19),
        length(0, 1u << 12), longLength(0, 1u << 26);
    for (const std::size_t size : {0u, 1u, 31u, 700u, 6000u}) {
        for (const bool sorted : {false, true}) {
            std::vector<TStoredRange> records;
            for (std::size_t i = 0; i < size; ++i) {
                const std::uint32_t first = anywhere(random);
                const std::uint32_t which = kind(random);
                const std::uint32_t extent = which == 0 ? longLength(random) : length(random);
                records.push_back(
                    which == 1 && !records.empty() ? records[random() % records.size()]
                    : which == 2                   ? TStoredRange{first, first - 1}
                                 : TStoredRange{first, first + std::min(extent, Last - first)});
            }
            if (sorted)
                std::sort(
                    records.begin(), records.end(),
                    [](const TStoredRange& a, const TStoredRange& b) { return a.Start < b.Start; });
            const TRangeIndex index = Indexed(records);
            std::vector<std::uint32_t> addresses = Probes(records);
            for (int i = 0; i < 3000; ++i)
                addresses.push_back(anywhere(random));
            std::vector<TIndexedRange> found;
            std::vector<std::size_t> firsts;
            index.Find(addresses, found, firsts);
            ASSERT_EQ(firsts.size(), addresses.size() + 1);
            for (std::size_t i = 0; i < addresses.size(); ++i) {
                const std::vector<std::uint32_t> expected = Scan(records, addresses[i]);
                ASSERT_EQ(Lookup(index, addresses[i]), expected) << addresses[i] << " in " << size;
                std::vector<std::uint32_t> batched;
                for (std::size_t j = firsts[i]; j < firsts[i + 1]; ++j) {
                    batched.push_back(found[j].Record);
                    EXPECT_EQ(found[j].Range, records[found[j].Record - 1]);
                }
                ASSERT_EQ(batched, expected) << addresses[i] << " in " << size << " (batch)";
            }
        }
    }
}

} // namespace
