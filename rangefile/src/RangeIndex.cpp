// The index of records by start, the table of where each top 16 bits start, and the lookup
// through the highest ends.
#include "rangefile/RangeIndex.h"

#include <algorithm>
#include <cstddef>

namespace rangefile {

namespace {

// Entries per chunk while adding: big enough that chunks cost nothing, small enough that the
// last one's spare room does not count.
constexpr std::size_t ChunkEntries = std::size_t{1} << 16;

// Entries per leaf of the tree: scanning a few costs less than the tree's room for each.
constexpr std::size_t BlockEntries = 16;

constexpr std::size_t TopValues = std::size_t{1} << 16;

// Addresses looked up together: enough that fetching the memory of one overlaps the work of the
// others, few enough that what is fetched is still cached when it is used.
constexpr std::size_t LookupBatch = 32;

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
    SortByStart();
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
    reachBefore_.resize(blocks);
    for (std::size_t block = 0; block < blocks; ++block)
        reachBefore_[block] = std::max(highestEnd_[leaves_ + block],
                                       block > 0 ? reachBefore_[block - 1] : std::uint32_t{0});
}

// Sorts the entries in place by the top 16 bits of their starts, counting them into the table,
// which then says where each top lies; then each top's few entries by their whole start. Not a
// stable sort, which would take room for a second copy: Find sorts what it found by number. A
// merged file is in order already, and only counted.
void TRangeIndex::SortByStart() {
    firstOfTop_.assign(TopValues + 1, 0);
    for (const TEntry& entry : entries_)
        ++firstOfTop_[(entry.Range.Start >> 16) + 1];
    for (std::size_t top = 0; top < TopValues; ++top)
        firstOfTop_[top + 1] += firstOfTop_[top];
    const auto byStart = [](const TEntry& a, const TEntry& b) {
        return a.Range.Start < b.Range.Start;
    };
    if (std::is_sorted(entries_.begin(), entries_.end(), byStart))
        return;
    // Each entry is swapped into the next free place of its top until the place it came from
    // holds an entry of that place's top.
    std::vector<std::uint32_t> next(firstOfTop_.begin(), firstOfTop_.end() - 1);
    for (std::size_t top = 0; top < TopValues; ++top) {
        while (next[top] < firstOfTop_[top + 1]) {
            TEntry& entry = entries_[next[top]];
            const std::size_t belongs = entry.Range.Start >> 16;
            if (belongs == top)
                ++next[top];
            else
                std::swap(entry, entries_[next[belongs]++]);
        }
    }
    for (std::size_t top = 0; top < TopValues; ++top)
        std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(firstOfTop_[top]),
                  entries_.begin() + static_cast<std::ptrdiff_t>(firstOfTop_[top + 1]), byStart);
}

void TRangeIndex::Narrow(std::uint32_t address, std::size_t& first, std::size_t& end) const {
    first = firstOfTop_[address >> 16];
    end = firstOfTop_[(address >> 16) + 1];
}

// Every entry before first starts before the address, every one from end on after it.
void TRangeIndex::Collect(std::uint32_t address, std::size_t first, std::size_t end,
                          std::vector<TIndexedRange>& records) const {
    const std::size_t held = static_cast<std::size_t>(
        std::upper_bound(
            entries_.begin() + static_cast<std::ptrdiff_t>(first),
            entries_.begin() + static_cast<std::ptrdiff_t>(end), address,
            [](std::uint32_t value, const TEntry& entry) { return value < entry.Range.Start; }) -
        entries_.begin());
    if (held == 0)
        return;
    const std::size_t from = records.size();
    // The block of the last entry that starts at or before the address is scanned; the blocks
    // before it only when one of them reaches the address.
    const std::size_t block = (held - 1) / BlockEntries;
    for (std::size_t i = held; i > block * BlockEntries; --i)
        if (entries_[i - 1].Range.End >= address)
            records.push_back(entries_[i - 1]);
    if (block > 0 && reachBefore_[block - 1] >= address)
        Visit(1, 0, leaves_, block * BlockEntries, address, records);
    if (records.size() - from > 1)
        std::sort(records.begin() + static_cast<std::ptrdiff_t>(from), records.end(),
                  [](const TEntry& a, const TEntry& b) { return a.Record < b.Record; });
}

void TRangeIndex::Find(std::uint32_t address, std::vector<TIndexedRange>& records) const {
    records.clear();
    if (entries_.empty())
        return;
    std::size_t first = 0, end = 0;
    Narrow(address, first, end);
    Collect(address, first, end, records);
}

void TRangeIndex::Find(std::span<const std::uint32_t> addresses,
                       std::vector<TIndexedRange>& records,
                       std::vector<std::size_t>& firsts) const {
    records.clear();
    firsts.assign(1, 0);
    std::size_t first[LookupBatch], end[LookupBatch];
    for (std::size_t batch = 0; batch < addresses.size(); batch += LookupBatch) {
        const std::size_t count = std::min(LookupBatch, addresses.size() - batch);
        const std::uint32_t* const address = addresses.data() + batch;
        if (entries_.empty()) {
            firsts.insert(firsts.end(), count, 0);
            continue;
        }
        // Each stage's loads are under way for every address before the next stage needs them.
        for (std::size_t i = 0; i < count; ++i)
            __builtin_prefetch(&firstOfTop_[address[i] >> 16]);
        for (std::size_t i = 0; i < count; ++i) {
            Narrow(address[i], first[i], end[i]);
            // The entries the search starts and ends in; the one before the table's, which holds
            // the address when no entry of the table's starts before it.
            const std::size_t before = first[i] > 0 ? first[i] - 1 : 0;
            __builtin_prefetch(&entries_[before]);
            __builtin_prefetch(&entries_[std::max(end[i], before + 1) - 1]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            Collect(address[i], first[i], end[i], records);
            firsts.push_back(records.size());
        }
    }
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
