// Finds the records of a range file that hold an address, for lookups by the million, in a few
// cache lines each: the records are held sorted by start, 12 bytes each; a table on the top 16
// bits of the address narrows the search to the few records that start in the same 65,536
// addresses. Records that overlap are found through the highest end of each small block of them:
// one number per block says whether any earlier record reaches the address, and only then is a
// tree of those ends searched, so a file of disjoint records costs no more than the table and
// its block, and a range over everything no more than the tree.
#pragma once

#include "rangefile/RangeFormat.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rangefile {

// A record of the file and its number, from 1.
struct TIndexedRange {
    TStoredRange Range;
    std::uint32_t Record = 0;
};

class TRangeIndex {
public:
    // Record numbers are kept in 32 bits.
    static constexpr std::uint64_t MostRecords = UINT32_MAX;

    // Makes room for so many records at once, when their number is known beforehand, so that
    // they are not moved from chunk to array.
    void Reserve(std::uint64_t records);

    // Adds the next record, numbered from 1 in the order of the calls, MostRecords at most. A
    // record whose start is above its end holds no address and is not kept.
    void Add(const TStoredRange& range);

    // Readies the index for Find; called once, after the last Add.
    void Build();

    // The records that hold address, in the file's order.
    void Find(std::uint32_t address, std::vector<TIndexedRange>& records) const;

    // The same for many addresses at once, faster, as the memory of each is fetched while
    // the others are looked up: the records of addresses[i] are records[firsts[i]] up to
    // records[firsts[i + 1]]; firsts gets addresses.size() + 1 entries.
    void Find(std::span<const std::uint32_t> addresses, std::vector<TIndexedRange>& records,
              std::vector<std::size_t>& firsts) const;

private:
    using TEntry = TIndexedRange;

    void SortByStart();
    // The entries from first up to end hold the starts whose top 16 bits are those of address.
    void Narrow(std::uint32_t address, std::size_t& first, std::size_t& end) const;
    // Appends the records that hold address, knowing where its start's top 16 bits lie.
    void Collect(std::uint32_t address, std::size_t first, std::size_t end,
                 std::vector<TIndexedRange>& records) const;
    void Visit(std::size_t node, std::size_t first, std::size_t count, std::size_t held,
               std::uint32_t address, std::vector<TIndexedRange>& records) const;

    std::uint32_t added_ = 0;
    // While records are added beyond the room reserved they go into chunks, so that a growing
    // array never needs its old and its new room at once; Build moves them into entries_ a chunk
    // at a time.
    std::vector<std::vector<TEntry>> chunks_;
    std::vector<TEntry> entries_;
    // The highest end of each node: leaves are blocks of entries, the root is node 1.
    std::vector<std::uint32_t> highestEnd_;
    std::size_t leaves_ = 0;
    // The highest end of the entries of each block and all the blocks before it.
    std::vector<std::uint32_t> reachBefore_;
    // The first entry whose start's top 16 bits are at least the index: 65,537 entries.
    std::vector<std::uint32_t> firstOfTop_;
};

} // namespace rangefile
