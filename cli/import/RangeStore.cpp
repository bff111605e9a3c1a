// The growth of the store, a slice of ready memory at a time.
#include "import/RangeStore.h"

#include "Platform.h"
#include "rangefile/RangeSet.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace vantrel::cli {

namespace {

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

void Prefault(rangefile::TStoredRange* from, std::size_t count) {
    PrefaultForWriting(from, count * sizeof(rangefile::TStoredRange));
}

} // namespace

RangeStore::RangeStore() : squeezeAt_(LeastSqueeze) {}

void RangeStore::AddMany(std::span<const rangefile::TStoredRange> ranges) {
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

void RangeStore::Expect(std::uint64_t listBytes) {
    // Under a limit on memory the room made ahead counts against it though the ranges may never
    // come (a list that repeats a few ranges), and could leave too little for those that do.
    if (MemoryLimited())
        return;
    const auto count = std::min<std::uint64_t>(listBytes / 8, MostExpected);
    ranges_.reserve(ranges_.size() + static_cast<std::size_t>(count));
}

// After the parts by the first byte, each thread takes the next part not taken yet. A thread that
// can't be started leaves its share to the others.
void RangeStore::Merge() {
    const unsigned threads = MemoryLimited() ? 1 : std::min(UsableProcessors(), MostSortThreads);
    if (threads < 2 || ranges_.size() < LeastOnThreads) {
        rangefile::MergeRanges(ranges_);
        return;
    }
    const std::array<std::size_t, 256> ends = rangefile::PartByFirstByte(ranges_);
    std::vector<std::vector<rangefile::TStoredRange>> spares(threads);
    for (auto& spare : spares)
        spare.reserve(rangefile::SortSpareRanges);
    std::atomic<std::size_t> next{0};
    const auto sort = [&](std::vector<rangefile::TStoredRange>& spare) {
        for (std::size_t byte; (byte = next.fetch_add(1, std::memory_order_relaxed)) < 256;) {
            const std::size_t begin = byte == 0 ? 0 : ends[byte - 1];
            rangefile::SortPartByStart(std::span(ranges_).subspan(begin, ends[byte] - begin),
                                       spare);
        }
    };
    {
        std::vector<std::jthread> helpers;
        try {
            for (unsigned i = 1; i < threads; ++i)
                helpers.emplace_back(sort, std::ref(spares[i]));
        } catch (const std::system_error&) {
        }
        sort(spares[0]);
    }
    rangefile::JoinSortedRanges(ranges_);
}

void RangeStore::Prepare() {
    if (ranges_.size() >= squeezeAt_) {
        Merge();
        squeezeAt_ = std::max(LeastSqueeze, 2 * ranges_.size());
    }
    if (ranges_.size() == ranges_.capacity()) {
        std::vector<rangefile::TStoredRange> larger;
        larger.reserve(std::max(2 * ranges_.capacity(), Slice));
        Prefault(larger.data(), ranges_.size());
        larger.assign(ranges_.begin(), ranges_.end());
        ranges_.swap(larger);
    }
    ready_ = std::min(ranges_.capacity(), ranges_.size() + Slice);
    Prefault(ranges_.data() + ranges_.size(), ready_ - ranges_.size());
}

} // namespace vantrel::cli
