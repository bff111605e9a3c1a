// The index of records by start, and the lookup through the tree of highest ends.
#include "rangefile/RangeIndex.h"

#include <algorithm>

namespace rangefile {

namespace {

// Entries per chunk while adding: big enough that chunks cost nothing, small enough that the
// last one's spare room does not count.
constexpr std::size_t ChunkEntries = std::size_t{1} << 16;

// Entries per leaf of the tree: scanning a few costs less than the tree's room for each.
constexpr std::size_t BlockEntries = 16;

} // namespace

void TRangeIndex::Reserve(std::uint64_t records) {
    entries_.reserve(static_cast<std::size_t>(std::min(records, MostRecords)));
}

void TRangeIndex::Add(const TStoredRange& range) {
    ++added_;
    if (range.Start > range.End)
        return;
    if (chunks_.empty() && entries_.size() < entries_.capacity()) {
        entries_.push_back({range, added_});
        return;
    }
    if (chunks_.empty() || chunks_.back().size() == ChunkEntries) {
        chunks_.emplace_back();
        chunks_.back().reserve(ChunkEntries);
    }
    chunks_.back().push_back({range, added_});
}

void TRangeIndex::Build() {
    std::size_t total = entries_.size();
    for (const auto& chunk : chunks_)
        total += chunk.size();
    entries_.reserve(total);
    for (auto& chunk : chunks_) {
        entries_.insert(entries_.end(), chunk.begin(), chunk.end());
        std::vector<TEntry>().swap(chunk);
    }
    chunks_.clear();
    // Not a stable sort, which would take room for a second copy: Find sorts what it found. A
    // merged file is in order already.
    const auto byStart = [](const TEntry& a, const TEntry& b) {
        return a.Range.Start < b.Range.Start;
    };
    if (!std::is_sorted(entries_.begin(), entries_.end(), byStart))
        std::sort(entries_.begin(), entries_.end(), byStart);
    const std::size_t blocks = (entries_.size() + BlockEntries - 1) / BlockEntries;
    leaves_ = 1;
    while (leaves_ < blocks)
        leaves_ *= 2;
    highestEnd_.assign(2 * leaves_, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::uint32_t& leaf = highestEnd_[leaves_ + i / BlockEntries];
        leaf = std::max(leaf, entries_[i].Range.End);
    }
    for (std::size_t node = leaves_ - 1; node > 0; --node)
        highestEnd_[node] = std::max(highestEnd_[2 * node], highestEnd_[2 * node + 1]);
}

void TRangeIndex::Find(std::uint32_t address, std::vector<TIndexedRange>& records) const {
    records.clear();
    // Only the entries that start at or before the address may hold it.
    const std::size_t held =
        static_cast<std::size_t>(std::upper_bound(entries_.begin(), entries_.end(), address,
                                                  [](std::uint32_t value, const TEntry& entry) {
                                                      return value < entry.Range.Start;
                                                  }) -
                                 entries_.begin());
    if (held == 0)
        return;
    Visit(1, 0, leaves_, held, address, records);
    std::sort(records.begin(), records.end(),
              [](const TEntry& a, const TEntry& b) { return a.Record < b.Record; });
}

// Node covers the blocks from first, count of them; entries from held on start after the
// address.
void TRangeIndex::Visit(std::size_t node, std::size_t first, std::size_t count, std::size_t held,
                        std::uint32_t address, std::vector<TIndexedRange>& records) const {
    if (first * BlockEntries >= held || highestEnd_[node] < address)
        return;
    if (count == 1) {
        const std::size_t end = std::min(held, (first + 1) * BlockEntries);
        for (std::size_t i = first * BlockEntries; i < end; ++i)
            if (entries_[i].Range.End >= address)
                records.push_back(entries_[i]);
        return;
    }
    Visit(2 * node, first, count / 2, held, address, records);
    Visit(2 * node + 1, first + count / 2, count / 2, held, address, records);
}

} // namespace rangefile
