// Where import keeps the ranges it merges: 8 bytes each, in memory made ready ahead of them.
#pragma once

#include "rangefile/RangeLine.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel::cli {

// A range that continues the last one kept (as in a sorted list) joins it at once. The memory is
// made ready a slice at a time, ahead of the ranges that fill it, and only the ranges are copied
// when it grows: a list of millions of ranges then costs a system call per slice instead of a
// page fault per page. When the ranges pile up they are squeezed (merged in place), so that memory
// follows the distinct merged ranges rather than the lines read: a list that repeats two ranges a
// hundred million times is held in a few MiB.
class RangeStore {
public:
    RangeStore();

    // Ranges in their order, many at a time.
    void AddMany(std::span<const rangefile::TStoredRange> ranges);

    std::vector<rangefile::TStoredRange>& Ranges() { return ranges_; }

    // rangefile::MergeRanges of the ranges, a long list's parts sorted on a few threads.
    void Merge();

    // Makes room, without touching it, for the ranges of lists of so many bytes, so that the
    // ranges need not be copied as the store grows. A line of text takes 8 bytes at least, a
    // P2B record 9; a compressed list may hold more, and the store then grows as it must. None
    // under a limit on memory.
    void Expect(std::uint64_t listBytes);

private:
    void Prepare();

    std::vector<rangefile::TStoredRange> ranges_;
    std::size_t ready_ = 0;
    std::size_t squeezeAt_;
};

} // namespace vantrel::cli
