// The growth of the store, a slice of ready memory at a time.
#include "import/RangeStore.h"

#include "Platform.h"
#include "rangefile/RangeSet.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

// Room beyond this many ranges is made as they come, so that a huge list can't ask for all of
// its room at once.
constexpr std::uint64_t MostExpected = std::uint64_t{1} << 24;

constexpr std::size_t Slice = std::size_t{1} << 15;

// The fewest ranges (8 MiB) held before a squeeze: a merge costs about as much as reading them,
// and after one the store holds at most twice what it left before the next.
constexpr std::size_t LeastSqueeze = std::size_t{1} << 20;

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

void RangeStore::Prepare() {
    if (ranges_.size() >= squeezeAt_) {
        rangefile::MergeRanges(ranges_);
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
