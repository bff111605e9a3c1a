// The names of --keep-names: cleaned, stored once, and the merge that keeps them apart.
#include "export/NamedRanges.h"

#include "rangefile/RangeSet.h"

#include <algorithm>
#include <tuple>

namespace vantrel::cli {

using rangefile::TStoredRange;

std::string CleanedName(std::string_view name) {
    constexpr std::size_t MostBytes = 255;
    std::string cleaned(name);
    for (char& c : cleaned) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ':' || c == ',' || c == '#')
            c = ' ';
    }
    const auto first = cleaned.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    cleaned = cleaned.substr(first, cleaned.find_last_not_of(' ') - first + 1);
    if (cleaned.size() > MostBytes) {
        std::size_t cut = MostBytes;
        // Back to the start of a UTF-8 character: continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(cleaned[cut]) & 0xC0) == 0x80)
            --cut;
        cleaned.resize(cut);
    }
    return cleaned;
}

NamedRangeStore::NamedRangeStore(const std::string& fallback) {
    names_.push_back(fallback);
    index_.emplace(fallback, 0);
}

void NamedRangeStore::Add(const TStoredRange& range, std::string_view name) {
    if (name != lastName_) {
        lastName_ = name;
        std::string cleaned = CleanedName(name);
        if (cleaned.empty()) {
            lastIndex_ = 0;
        } else {
            const auto [found, added] =
                index_.emplace(std::move(cleaned), static_cast<std::uint32_t>(names_.size()));
            if (added)
                names_.push_back(found->first);
            lastIndex_ = found->second;
        }
    }
    ranges_.push_back({range, lastIndex_});
}

void NamedRangeStore::Finish(std::span<const TStoredRange> allowed) {
    std::sort(ranges_.begin(), ranges_.end(), [](const NamedRange& a, const NamedRange& b) {
        return std::tie(a.Name, a.Range.Start, a.Range.End) <
               std::tie(b.Name, b.Range.Start, b.Range.End);
    });
    std::vector<NamedRange> kept;
    std::vector<TStoredRange> group;
    for (std::size_t first = 0; first < ranges_.size();) {
        const std::uint32_t name = ranges_[first].Name;
        group.clear();
        for (; first < ranges_.size() && ranges_[first].Name == name; ++first)
            if (group.empty() || !rangefile::JoinRange(group.back(), ranges_[first].Range))
                group.push_back(ranges_[first].Range);
        rangefile::SubtractRanges(group, allowed, [&kept, name](const TStoredRange& range) {
            kept.push_back({range, name});
        });
    }
    std::sort(kept.begin(), kept.end(), [](const NamedRange& a, const NamedRange& b) {
        return std::tie(a.Range.Start, a.Range.End, a.Name) <
               std::tie(b.Range.Start, b.Range.End, b.Name);
    });
    ranges_ = std::move(kept);
}

} // namespace vantrel::cli
