// The growth of the store, a slice of ready memory at a time, and its merge.
#include "import/RangeStore.h"

#include "Platform.h"
#include "rangefile/RangeSet.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace vantrel::cli {

namespace {

using rangefile::TStoredRange;

// Room beyond this many ranges is made as they come, so that a huge list can't ask for all of
// its room at once.
constexpr std::uint64_t MostExpected = std::uint64_t{1} << 24;

constexpr std::size_t Slice = std::size_t{1} << 15;

// The fewest ranges (8 MiB) held before a squeeze: a merge costs about as much as reading them,
// and after one the store holds at most twice what it left before the next.
constexpr std::size_t LeastSqueeze = std::size_t{1} << 20;

// A list this long is sorted on threads: a shorter one takes a few milliseconds on one.
constexpr std::size_t LeastOnThreads = std::size_t{1} << 18;

// The threads that sort, the calling one among them.
constexpr unsigned MostSortThreads = 4;

// The ranges of a block (2 KiB). Each first byte has a block partly filled, so up to 512 KiB are
// taken beyond the ranges: worth it only for lists of this many bytes at least.
constexpr std::size_t BlockRanges = 256;
constexpr std::uint64_t LeastInBlocks = std::uint64_t{8} << 20;

void Prefault(TStoredRange* from, std::size_t count) {
    PrefaultForWriting(from, count * sizeof(TStoredRange));
}

unsigned SortThreads(std::size_t ranges) {
    if (ranges < LeastOnThreads || MemoryLimited())
        return 1;
    return std::min(UsableProcessors(), MostSortThreads);
}

} // namespace

RangeStore::RangeStore() : squeezeAt_(LeastSqueeze) {}

void RangeStore::AddMany(std::span<const TStoredRange> ranges) {
    if (inBlocks_)
        ranges = AddToBlocks(ranges);
    if (!ranges_.empty() && !ranges.empty() && rangefile::JoinRange(ranges_.back(), ranges.front()))
        ranges = ranges.subspan(1);
    while (!ranges.empty()) {
        if (ranges_.size() == ready_)
            Prepare();
        const auto now = ranges.first(std::min(ranges.size(), ready_ - ranges_.size()));
        ranges_.insert(ranges_.end(), now.begin(), now.end());
        ranges = ranges.subspan(now.size());
    }
}

// Returns the ranges left when the store was squeezed on the way, which ends the blocks.
std::span<const TStoredRange> RangeStore::AddToBlocks(std::span<const TStoredRange> ranges) {
    if (!blockBytes_.empty() && !ranges.empty() && rangefile::JoinRange(ranges_[last_], ranges[0]))
        ranges = ranges.subspan(1);
    TStoredRange* data = ranges_.data();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const unsigned byte = ranges[i].Start >> 24;
        if (blockNext_[byte] == blockEnd_[byte]) {
            if (!NewBlock(byte))
                return ranges.subspan(i);
            data = ranges_.data();
        }
        last_ = blockNext_[byte]++;
        data[last_] = ranges[i];
    }
    return {};
}

// Adds a block for the byte at the end of the store; false when the store was squeezed instead.
bool RangeStore::NewBlock(unsigned byte) {
    if (ranges_.size() >= squeezeAt_) {
        Merge();
        squeezeAt_ = std::max(LeastSqueeze, 2 * ranges_.size());
        return false;
    }
    const std::size_t begin = ranges_.size();
    if (begin + BlockRanges > ready_) {
        if (begin + BlockRanges > ranges_.capacity())
            Grow(begin + BlockRanges);
        ready_ = std::min(ranges_.capacity(), begin + Slice);
        Prefault(ranges_.data() + begin, ready_ - begin);
    }
    blockBytes_.push_back(static_cast<std::uint8_t>(byte));
    ranges_.resize(begin + BlockRanges);
    blockNext_[byte] = begin;
    blockEnd_[byte] = begin + BlockRanges;
    return true;
}

std::vector<TStoredRange>& RangeStore::Ranges() {
    if (inBlocks_) {
        std::size_t kept = 0;
        for (const Part& part : GatherBlocks()) {
            std::memmove(ranges_.data() + kept, ranges_.data() + part.begin,
                         part.size * sizeof(TStoredRange));
            kept += part.size;
        }
        ranges_.resize(kept);
    }
    return ranges_;
}

void RangeStore::Expect(std::uint64_t listBytes) {
    // Under a limit on memory the room made ahead counts against it though the ranges may never
    // come (a list that repeats a few ranges), and could leave too little for those that do.
    if (MemoryLimited())
        return;
    const auto count = std::min<std::uint64_t>(listBytes / 8, MostExpected);
    ranges_.reserve(ranges_.size() + static_cast<std::size_t>(count));
    if (ranges_.empty() && listBytes >= LeastInBlocks)
        inBlocks_ = true;
}

// Puts the blocks of each byte together, in the order of the bytes and each byte's in the order
// they were added (its last block, the only one that may be partly filled, last), and ends the
// blocks. Each block is moved once, straight to its place, along the cycles of that order.
std::array<RangeStore::Part, 256> RangeStore::GatherBlocks() {
    const std::size_t blocks = blockBytes_.size();
    std::array<std::size_t, 256> place{};
    for (const std::uint8_t byte : blockBytes_)
        ++place[byte];
    std::array<Part, 256> parts;
    for (std::size_t byte = 0, at = 0; byte < 256; ++byte) {
        const std::size_t count = place[byte];
        const std::size_t unused = count == 0 ? 0 : blockEnd_[byte] - blockNext_[byte];
        parts[byte] = {at * BlockRanges, count * BlockRanges - unused};
        place[byte] = at;
        at += count;
    }
    // from[i]: the block that goes to place i.
    std::vector<std::uint32_t> from(blocks);
    for (std::size_t block = 0; block < blocks; ++block)
        from[place[blockBytes_[block]]++] = static_cast<std::uint32_t>(block);
    TStoredRange* const data = ranges_.data();
    const auto at = [data](std::size_t block) {
        return data + block * BlockRanges;
    };
    std::array<TStoredRange, BlockRanges> held;
    for (std::size_t start = 0; start < blocks; ++start) {
        if (from[start] == start)
            continue;
        std::memcpy(held.data(), at(start), sizeof held);
        std::size_t to = start;
        while (from[to] != start) {
            const std::size_t next = from[to];
            std::memcpy(at(to), at(next), sizeof held);
            from[to] = static_cast<std::uint32_t>(to);
            to = next;
        }
        std::memcpy(at(to), held.data(), sizeof held);
        from[to] = static_cast<std::uint32_t>(to);
    }
    inBlocks_ = false;
    blockBytes_ = {};
    blockNext_ = {};
    blockEnd_ = {};
    return parts;
}

void RangeStore::Merge(const MergedTaker& merged) {
    if (inBlocks_) {
        MergeParts(GatherBlocks(), merged);
        return;
    }
    if (SortThreads(ranges_.size()) < 2) {
        rangefile::MergeRanges(ranges_);
        if (merged && !ranges_.empty())
            merged(ranges_);
        return;
    }
    const std::array<std::size_t, 256> ends = rangefile::PartByFirstByte(ranges_);
    std::array<Part, 256> parts;
    for (std::size_t byte = 0, begin = 0; byte < 256; begin = ends[byte++])
        parts[byte] = {begin, ends[byte] - begin};
    MergeParts(parts, merged);
}

// Sorts each part and joins it, which leaves it shorter: each thread takes the next part not
// taken yet (a thread that can't be started leaves its share to the others). This thread moves
// the joined parts together to the start of the store in order as they are done, joining where
// a part continues the one before (only its first ranges can, since the rest start above the
// first that does not), and hands on every range before the last one kept, which the next part
// may still extend. With a taker it leaves the sorting to the other threads, and sorts a part
// itself only when the next to hand on is not done; without one it sorts as one of them.
void RangeStore::MergeParts(std::array<Part, 256> parts, const MergedTaker& merged) {
    std::size_t total = 0;
    for (const Part& part : parts)
        total += part.size;
    const unsigned threads = SortThreads(total);
    const unsigned helpers = merged && threads > 1 ? threads : threads - 1;
    std::vector<std::vector<TStoredRange>> spares(helpers + 1);
    for (auto& spare : spares)
        spare.reserve(rangefile::SortSpareRanges);
    // A part is sorted once its flag is set, under the mutex, so that the wait can't miss it.
    std::array<std::atomic<bool>, 256> sorted{};
    std::mutex doneMutex;
    std::condition_variable done;
    std::atomic<std::size_t> next{0};
    TStoredRange* const data = ranges_.data();
    const auto sortNext = [&](std::vector<TStoredRange>& spare) {
        const std::size_t byte = next.fetch_add(1, std::memory_order_relaxed);
        if (byte >= 256)
            return false;
        const std::span part(data + parts[byte].begin, parts[byte].size);
        rangefile::SortPartByStart(part, spare);
        parts[byte].size = rangefile::JoinSortedPart(part);
        {
            const std::lock_guard lock(doneMutex);
            sorted[byte].store(true, std::memory_order_release);
        }
        done.notify_one();
        return true;
    };
    std::size_t kept = 0;
    std::size_t handed = 0;
    {
        std::vector<std::jthread> sorting;
        try {
            for (unsigned i = 1; i <= helpers; ++i)
                sorting.emplace_back(
                    [&sortNext](std::vector<TStoredRange>& spare) {
                        while (sortNext(spare)) {
                        }
                    },
                    std::ref(spares[i]));
        } catch (const std::system_error&) {
        }
        for (std::size_t byte = 0; byte < 256; ++byte) {
            while (!sorted[byte].load(std::memory_order_acquire))
                if (!sortNext(spares[0])) {
                    std::unique_lock lock(doneMutex);
                    done.wait(lock, [&] { return sorted[byte].load(std::memory_order_acquire); });
                }
            Part part = parts[byte];
            for (; part.size > 0 && kept > 0 &&
                   rangefile::JoinRange(data[kept - 1], data[part.begin]);
                 --part.size)
                ++part.begin;
            std::memmove(data + kept, data + part.begin, part.size * sizeof(TStoredRange));
            kept += part.size;
            if (merged && kept > handed + 1) {
                merged(std::span<const TStoredRange>(data + handed, kept - 1 - handed));
                handed = kept - 1;
            }
        }
    }
    ranges_.resize(kept);
    if (merged && kept > handed)
        merged(std::span<const TStoredRange>(data + handed, kept - handed));
}

void RangeStore::Grow(std::size_t least) {
    std::vector<TStoredRange> larger;
    larger.reserve(std::max({2 * ranges_.capacity(), Slice, least}));
    Prefault(larger.data(), ranges_.size());
    larger.assign(ranges_.begin(), ranges_.end());
    ranges_.swap(larger);
}

void RangeStore::Prepare() {
    if (ranges_.size() >= squeezeAt_) {
        Merge();
        squeezeAt_ = std::max(LeastSqueeze, 2 * ranges_.size());
    }
    if (ranges_.size() == ranges_.capacity())
        Grow(0);
    ready_ = std::min(ranges_.capacity(), ranges_.size() + Slice);
    Prefault(ranges_.data() + ranges_.size(), ready_ - ranges_.size());
}

} // namespace vantrel::cli
