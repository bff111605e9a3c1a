// Finds the records of a range file that hold an address, for lookups by the million: the
// records are held sorted by start, 12 bytes each, with the highest end of each small block of
// them in a tree, so that a lookup visits only the blocks that may hold the address.
#pragma once

#include "rangefile/RangeFormat.h"

#include <cstdint>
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

private:
    using TEntry = TIndexedRange;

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
};

} // namespace rangefile
