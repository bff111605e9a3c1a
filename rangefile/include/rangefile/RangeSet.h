// Lists of ranges as sets of addresses: the merge (with its sort), subtraction, difference and
// intersection, each over lists of millions of ranges, and how many addresses a range holds.
#pragma once

#include "rangefile/RangeLine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace rangefile {

// Joins next to last, which it continues when it starts inside last or right after it; false,
// changing nothing, when it does not.
bool JoinRange(TStoredRange& last, const TStoredRange& next) noexcept;

// Turns ranges into the shortest list, sorted by start, that covers exactly the same addresses:
// overlapping and adjacent ranges are joined.
void MergeRanges(std::vector<TStoredRange>& ranges);

// MergeRanges in steps, for a caller that sorts the parts on threads of its own.
// PartByFirstByte puts the ranges in the order of their starts' first byte, in place, and
// returns where each byte's part ends (the part of byte b starts where that of b - 1 ends, the
// first at 0). SortPartByStart sorts one such part, as many at once as the caller likes, each
// with a spare buffer of its own: reserved for SortSpareRanges ranges, it never grows.
// JoinSortedPart then joins a sorted part's ranges at its start and returns how many are left.
inline constexpr std::size_t SortSpareRanges = std::size_t{1} << 16;
std::array<std::size_t, 256> PartByFirstByte(std::span<TStoredRange> ranges);
void SortPartByStart(std::span<TStoredRange> part, std::vector<TStoredRange>& spare);
std::size_t JoinSortedPart(std::span<TStoredRange> ranges) noexcept;

// Hands keep, in order, the pieces of merged ranges (as MergeRanges leaves them) that hold no
// address of the merged ranges in allowed: the shortest sorted list of the addresses of ranges
// that allowed does not hold. Nothing is copied, so a long list costs no second copy.
void SubtractRanges(std::span<const TStoredRange> ranges, std::span<const TStoredRange> allowed,
                    const std::function<void(const TStoredRange&)>& keep);

// SubtractRanges a range at a time, for ranges that are made as they go (an intersection) and
// need not be held: the ranges given to Add, one after another, are merged ranges in address
// order.
class TRangeSubtraction {
public:
    TRangeSubtraction(std::span<const TStoredRange> allowed,
                      std::function<void(const TStoredRange&)> keep);

    void Add(TStoredRange range);

private:
    std::span<const TStoredRange> allowed_;
    std::span<const TStoredRange>::iterator allow_;
    std::function<void(const TStoredRange&)> keep_;
};

// Hands onlyFirst the addresses of first that second does not hold, and onlySecond those of
// second that first does not hold, both as merged ranges of lists of merged ranges, the two kinds
// together in one address order. Nothing is held on the way.
void DiffRanges(std::span<const TStoredRange> first, std::span<const TStoredRange> second,
                const std::function<void(const TStoredRange&)>& onlyFirst,
                const std::function<void(const TStoredRange&)>& onlySecond);

// Hands keep, in order, the shortest sorted list of the addresses that both lists of merged
// ranges hold.
void IntersectRanges(std::span<const TStoredRange> first, std::span<const TStoredRange> second,
                     const std::function<void(const TStoredRange&)>& keep);

// How many addresses the range holds: up to 2^32, for 0.0.0.0-255.255.255.255.
inline std::uint64_t AddressCount(const TStoredRange& range) noexcept {
    return std::uint64_t{range.End} - range.Start + 1;
}

} // namespace rangefile
