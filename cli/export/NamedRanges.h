// Ranges that keep the names their lists gave them (export --keep-names): each distinct name is
// stored once, and a range holds its index.
#pragma once

#include "export/ExportFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel::cli {

// The name as the block lists can hold it: every ":" (P2P's separator), "," (DAT's), "#" (a
// comment in both) and control byte (a NUL ends a P2B name) becomes a space, spaces at either
// end go, and it is cut to 255 bytes at a character's start.
std::string CleanedName(std::string_view name);

class NamedRangeStore {
public:
    // Ranges without a name, or whose name cleans to nothing, take fallback.
    explicit NamedRangeStore(const std::string& fallback);

    void Add(const rangefile::TStoredRange& range, std::string_view name);

    // Joins overlapping and adjacent ranges of the same name (ranges of different names stay
    // apart, overlapping or not), leaves out the addresses of allowed (merged ranges), and sorts
    // the rest by their start.
    void Finish(std::span<const rangefile::TStoredRange> allowed);

    std::span<const NamedRange> Ranges() const noexcept { return ranges_; }
    std::span<const std::string> Names() const noexcept { return names_; }

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::uint32_t> index_;
    std::vector<NamedRange> ranges_;
    // The last name added, raw, and its index: lists give many ranges in a row the same name.
    std::string lastName_;
    std::uint32_t lastIndex_ = 0;
};

} // namespace vantrel::cli
