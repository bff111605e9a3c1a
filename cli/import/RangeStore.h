// Where import keeps the ranges it merges: 8 bytes each, in memory made ready ahead of them.
#pragma once

#include "rangefile/RangeLine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vantrel::cli {

// A range that continues the last one kept (as in a sorted list) joins it at once. The memory is
// made ready a slice at a time, ahead of the ranges that fill it, and only the ranges are copied
// when it grows: a list of millions of ranges then costs a system call per slice instead of a
// page fault per page. When the ranges pile up they are squeezed (merged in place), so that memory
// follows the distinct merged ranges rather than the lines read: a list that repeats two ranges a
// hundred million times is held in a few MiB.
//
// The merge sorts by the first byte of the starts, then each byte's part on its own. For a long
// list, told by Expect(), the ranges are kept apart by that byte as they come, in blocks of their
// own byte, so that the merge only moves whole blocks together rather than every range to its
// part, which misses the cache at every step.
class RangeStore {
public:
    RangeStore();

    // Ranges in their order, many at a time.
    void AddMany(std::span<const rangefile::TStoredRange> ranges);

    // Every range kept, merged or not, in one vector (not in the order they came once kept
    // apart by their first byte).
    std::vector<rangefile::TStoredRange>& Ranges();

    // rangefile::MergeRanges of the ranges, a long list's parts sorted on a few threads. With
    // merged, the merged ranges are also handed to it in order, many at a time, as soon as they
    // are known: a long list's first parts while the others are still being sorted. When merged
    // throws, or memory runs out on the way, the store holds no list any more.
    using MergedTaker = std::function<void(std::span<const rangefile::TStoredRange>)>;
    void Merge(const MergedTaker& merged = {});

    // Makes room, without touching it, for the ranges of lists of so many bytes, so that the
    // ranges need not be copied as the store grows. A line of text takes 8 bytes at least, a
    // P2B record 9; a compressed list may hold more, and the store then grows as it must. None
    // under a limit on memory.
    void Expect(std::uint64_t listBytes);

    // Where the ranges of one first byte lie.
    struct Part {
        std::size_t begin = 0;
        std::size_t size = 0;
    };

private:
    void Prepare();
    void Grow(std::size_t least);
    std::span<const rangefile::TStoredRange>
    AddToBlocks(std::span<const rangefile::TStoredRange> ranges);
    bool NewBlock(unsigned byte);
    std::array<Part, 256> GatherBlocks();
    void MergeParts(std::array<Part, 256> parts, const MergedTaker& merged);

    std::vector<rangefile::TStoredRange> ranges_;
    std::size_t ready_ = 0;
    std::size_t squeezeAt_;
    // Kept apart by the first byte: the next free place in each byte's last block and where
    // that block ends (both 0 before its first), each block's byte, and the last range kept.
    bool inBlocks_ = false;
    std::array<std::size_t, 256> blockNext_{};
    std::array<std::size_t, 256> blockEnd_{};
    std::vector<std::uint8_t> blockBytes_;
    std::size_t last_ = 0;
};

} // namespace vantrel::cli
