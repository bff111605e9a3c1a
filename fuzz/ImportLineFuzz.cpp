// libFuzzer target for the import line reader. Any bytes, taken as one line, either give a range
// whose printed line the line parser reads back as the same range (what import prints, build
// accepts), or are skipped or refused. Split at LF into lines, the accepted ranges merge into a
// sorted list of apart ranges that covers exactly their addresses.
#include "rangefile/RangeImport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using rangefile::TImportKind;
using rangefile::TStoredRange;

// Enough ranges for every way of overlapping, few enough for the quadratic coverage check.
constexpr std::size_t MaxMergedRanges = 64;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

void CheckLine(std::string_view line) {
    const auto imported = rangefile::ImportRangeLine(line);
    if (imported.Kind != TImportKind::Range)
        return;
    const TStoredRange range = imported.Range;
    Require(range.Start <= range.End);
    std::string printed;
    rangefile::AppendRangeLine(printed, range);
    Require(printed.back() == '\n');
    printed.pop_back();
    Require(rangefile::StoredRange(rangefile::ParseRangeLine(printed)) == range);
    const auto again = rangefile::ImportRangeLine(printed);
    Require(again.Kind == TImportKind::Range && again.Range == range);
}

bool Covers(const std::vector<TStoredRange>& ranges, std::uint32_t address) {
    return std::any_of(ranges.begin(), ranges.end(), [address](const TStoredRange& range) {
        return range.Start <= address && address <= range.End;
    });
}

// Two unions of ranges can differ only from a point where one of them begins or ends, so it
// is enough to compare them at every start and just past every end.
void RequireSameAddresses(const std::vector<TStoredRange>& a, const std::vector<TStoredRange>& b) {
    for (const auto* list : {&a, &b}) {
        for (const TStoredRange& range : *list) {
            Require(Covers(a, range.Start) == Covers(b, range.Start));
            if (range.End != UINT32_MAX)
                Require(Covers(a, range.End + 1) == Covers(b, range.End + 1));
        }
    }
}

void CheckMerge(std::string_view input) {
    std::vector<TStoredRange> ranges;
    while (!input.empty() && ranges.size() < MaxMergedRanges) {
        const auto lineFeed = input.find('\n');
        const auto imported = rangefile::ImportRangeLine(input.substr(0, lineFeed));
        if (imported.Kind == TImportKind::Range)
            ranges.push_back(imported.Range);
        input.remove_prefix(lineFeed == std::string_view::npos ? input.size() : lineFeed + 1);
    }
    std::vector<TStoredRange> merged = ranges;
    rangefile::MergeRanges(merged);
    Require(merged.size() <= ranges.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        Require(merged[i].Start <= merged[i].End);
        // Sorted with a gap of at least one address: neither overlapping nor adjacent.
        if (i > 0)
            Require(merged[i - 1].End < merged[i].Start && merged[i].Start - merged[i - 1].End > 1);
    }
    RequireSameAddresses(ranges, merged);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckLine(input);
    CheckMerge(input);
    return 0;
}
