// The set operations on range lists, and the sort that the merge starts with, written for lists
// of millions of ranges.
#include "rangefile/RangeSet.h"

#include <algorithm>
#include <array>
#include <utility>

namespace rangefile {

bool JoinRange(TStoredRange& last, const TStoredRange& next) noexcept {
    // Written without last.End + 1, which overflows at 255.255.255.255.
    if (next.Start < last.Start || (next.Start > last.End && next.Start - last.End != 1))
        return false;
    last.End = std::max(last.End, next.End);
    return true;
}

namespace {

// A function object rather than a function, so that std::sort inlines the comparison.
constexpr auto StartsBefore = [](const TStoredRange& a, const TStoredRange& b) {
    return a.Start < b.Start;
};

// Shorter parts are sorted by comparison.
constexpr std::size_t ShortPart = 64;

std::uint32_t ByteOf(const TStoredRange& range, unsigned shift) {
    return range.Start >> shift & 0xFF;
}

using TByteCounts = std::array<std::size_t, 257>;

// Counts the ranges by the start's byte at shift, each count one place after its byte: the
// running sum then gives where each byte's ranges begin.
TByteCounts CountBytes(std::span<const TStoredRange> ranges, unsigned shift) {
    TByteCounts counts{};
    for (const TStoredRange& range : ranges)
        ++counts[ByteOf(range, shift) + 1];
    return counts;
}

// Sorts by the start's bytes from shift down, least significant first, each pass moving the
// ranges between the part and spare. A pass where all ranges share the byte is skipped.
void SortThroughSpare(std::span<TStoredRange> ranges, unsigned shift,
                      std::vector<TStoredRange>& spare) {
    spare.resize(ranges.size());
    std::span<TStoredRange> from = ranges, to = spare;
    for (unsigned pass = 0; pass <= shift; pass += 8) {
        TByteCounts counts = CountBytes(from, pass);
        if (std::find(counts.begin(), counts.end(), from.size()) != counts.end())
            continue;
        for (std::size_t byte = 0; byte < 256; ++byte)
            counts[byte + 1] += counts[byte];
        for (const TStoredRange& range : from)
            to[counts[ByteOf(range, pass)]++] = range;
        std::swap(from, to);
    }
    if (from.data() != ranges.data())
        std::copy(from.begin(), from.end(), ranges.begin());
}

// Puts the ranges in order of the start's byte at shift, each swapped straight into the next free
// place of its byte; returns where each byte's ranges end.
std::array<std::size_t, 256> PartByByte(std::span<TStoredRange> ranges, unsigned shift) {
    const TByteCounts counts = CountBytes(ranges, shift);
    std::array<std::size_t, 256> next{}, end{};
    for (std::size_t byte = 0, sum = 0; byte < 256; ++byte) {
        next[byte] = sum;
        sum += counts[byte + 1];
        end[byte] = sum;
    }
    for (std::size_t byte = 0; byte < 256; ++byte) {
        while (next[byte] < end[byte]) {
            TStoredRange range = ranges[next[byte]];
            for (auto home = ByteOf(range, shift); home != byte; home = ByteOf(range, shift))
                std::swap(range, ranges[next[home]++]);
            ranges[next[byte]++] = range;
        }
    }
    return end;
}

// Sorts by the start's bytes from shift down: a short part by comparison, a part that fits the
// spare buffer through it, a longer one by its byte at shift in place first, then each byte's
// ranges by the bytes below.
void SortByStart(std::span<TStoredRange> ranges, unsigned shift, std::vector<TStoredRange>& spare) {
    if (ranges.size() <= ShortPart) {
        std::sort(ranges.begin(), ranges.end(), StartsBefore);
        return;
    }
    if (ranges.size() <= SortSpareRanges) {
        SortThroughSpare(ranges, shift, spare);
        return;
    }
    const std::array<std::size_t, 256> end = PartByByte(ranges, shift);
    if (shift == 0)
        return;
    for (std::size_t byte = 0, begin = 0; byte < 256; begin = end[byte++])
        SortByStart(ranges.subspan(begin, end[byte] - begin), shift - 8, spare);
}

} // namespace

void MergeRanges(std::vector<TStoredRange>& ranges) {
    std::vector<TStoredRange> spare;
    SortByStart(ranges, 24, spare);
    ranges.resize(JoinSortedPart(ranges));
}

std::array<std::size_t, 256> PartByFirstByte(std::span<TStoredRange> ranges) {
    return PartByByte(ranges, 24);
}

void SortPartByStart(std::span<TStoredRange> part, std::vector<TStoredRange>& spare) {
    SortByStart(part, 16, spare);
}

std::size_t JoinSortedPart(std::span<TStoredRange> ranges) noexcept {
    if (ranges.empty())
        return 0;
    std::size_t last = 0;
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (!JoinRange(ranges[last], ranges[i]))
            ranges[++last] = ranges[i];
    }
    return last + 1;
}

void SubtractRanges(std::span<const TStoredRange> ranges, std::span<const TStoredRange> allowed,
                    const std::function<void(const TStoredRange&)>& keep) {
    TRangeSubtraction subtraction(allowed, keep);
    for (const TStoredRange& range : ranges)
        subtraction.Add(range);
}

TRangeSubtraction::TRangeSubtraction(std::span<const TStoredRange> allowed,
                                     std::function<void(const TStoredRange&)> keep)
    : allowed_(allowed), allow_(allowed.begin()), keep_(std::move(keep)) {}

void TRangeSubtraction::Add(TStoredRange range) {
    // Both lists are sorted and apart, so an allowed range that ends before this one ends before
    // every later one too.
    while (allow_ != allowed_.end() && allow_->End < range.Start)
        ++allow_;
    auto cut = allow_;
    for (; cut != allowed_.end() && cut->Start <= range.End; ++cut) {
        if (cut->Start > range.Start)
            keep_({range.Start, cut->Start - 1});
        if (cut->End >= range.End)
            break;
        range.Start = cut->End + 1;
    }
    if (cut == allowed_.end() || cut->Start > range.End)
        keep_(range);
}

void DiffRanges(std::span<const TStoredRange> first, std::span<const TStoredRange> second,
                const std::function<void(const TStoredRange&)>& onlyFirst,
                const std::function<void(const TStoredRange&)>& onlySecond) {
    // The ranges of both lists are taken in the order of their starts. A piece that a range
    // leaves lies in it, so after the start of every range taken before it, and outside the
    // other list's ranges, so after the end of those taken before it too: after every piece
    // handed out already.
    TRangeSubtraction firstOnly(second, onlyFirst);
    TRangeSubtraction secondOnly(first, onlySecond);
    auto a = first.begin();
    auto b = second.begin();
    while (a != first.end() || b != second.end()) {
        if (b == second.end() || (a != first.end() && a->Start <= b->Start))
            firstOnly.Add(*a++);
        else
            secondOnly.Add(*b++);
    }
}

void IntersectRanges(std::span<const TStoredRange> first, std::span<const TStoredRange> second,
                     const std::function<void(const TStoredRange&)>& keep) {
    auto a = first.begin();
    auto b = second.begin();
    while (a != first.end() && b != second.end()) {
        const std::uint32_t start = std::max(a->Start, b->Start);
        const std::uint32_t end = std::min(a->End, b->End);
        if (start <= end)
            keep({start, end});
        // The one that ends first can meet nothing more of the other list.
        if (a->End < b->End)
            ++a;
        else
            ++b;
    }
}

} // namespace rangefile
