// libFuzzer target for the import line reader. Any bytes, taken as one line, either give a range
// whose printed line the line parser reads back as the same range (what import prints, build
// accepts), or are skipped or refused; a DAT line gives the range before its first comma, and a
// block (prefix length or netmask) is aligned to its size and holds the address it was written
// with. The range written with IPv4-mapped addresses is the same range, and an IPv6 line stays
// IPv6 after a name. Split at LF into lines, the accepted ranges merge into a sorted list of apart
// ranges that covers exactly their addresses, less those of the lines marked "!" (the allow-list).
// Converted as one block, the lines give what they give one by one, and the block's joined
// ranges cover the same addresses.
#include "rangefile/AddressText.h"
#include "rangefile/RangeImport.h"
#include "rangefile/RangeSet.h"
#include "rangefile/RangeText.h"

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

// The range of a DAT line is that of the text before its first comma. A line with a ":" after
// that comma may be a named range instead.
void CheckDatLine(std::string_view text, const TStoredRange& range) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos || text.find(':', comma) != std::string_view::npos)
        return;
    const auto before = rangefile::ImportRangeLine(text.substr(0, comma));
    Require(before.Kind == TImportKind::Range && before.Range == range);
}

// A block holds the address before its "/" and starts at a multiple of its size. Only a line of
// neither the DAT nor the named form is a block.
void CheckBlock(std::string_view text, const TStoredRange& range) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos || text.find_first_of(",:") != std::string_view::npos)
        return;
    const auto address = rangefile::ImportRangeLine(text.substr(0, slash));
    Require(address.Kind == TImportKind::Range && range.Start <= address.Range.Start &&
            address.Range.Start <= range.End);
    const std::uint64_t size = std::uint64_t{range.End} - range.Start + 1;
    Require((size & (size - 1)) == 0 && range.Start % size == 0);
}

void CheckLine(std::string_view line) {
    const auto imported = rangefile::ImportRangeLine(line);
    if (imported.Kind != TImportKind::Range && imported.Kind != TImportKind::Allow)
        return;
    const TStoredRange range = imported.Range;
    Require(range.Start <= range.End);
    const std::string_view text = line.substr(0, line.find('#'));
    CheckDatLine(text, range);
    CheckBlock(text, range);
    std::string printed;
    rangefile::AppendRangeLine(printed, range);
    Require(printed.back() == '\n');
    printed.pop_back();
    Require(rangefile::StoredRange(rangefile::ParseRangeLine(printed)) == range);
    const auto again = rangefile::ImportRangeLine(printed);
    Require(again.Kind == TImportKind::Range && again.Range == range);
    // The same range written with IPv4-mapped IPv6 addresses, as servers log IPv4 clients.
    const std::string mapped = "::ffff:" + rangefile::FormatAddress(range.Start) +
                               " - [::FFFF:" + rangefile::FormatAddress(range.End) + "]";
    const auto fromMapped = rangefile::ImportRangeLine(mapped);
    Require(fromMapped.Kind == TImportKind::Range && fromMapped.Range == range);
}

// An IPv6 line stays one after a P2P name.
void CheckIPv6Line(std::string_view line) {
    if (rangefile::ImportRangeLine(line).Kind != TImportKind::IPv6)
        return;
    Require(rangefile::ImportRangeLine("Net v6:" + std::string(line)).Kind == TImportKind::IPv6);
}

bool Covers(const std::vector<TStoredRange>& ranges, std::uint32_t address) {
    return std::any_of(ranges.begin(), ranges.end(), [address](const TStoredRange& range) {
        return range.Start <= address && address <= range.End;
    });
}

// Sorted, each range in order, with a gap of at least one address: neither overlapping nor
// adjacent.
void RequireApart(const std::vector<TStoredRange>& ranges) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        Require(ranges[i].Start <= ranges[i].End);
        if (i > 0)
            Require(ranges[i - 1].End < ranges[i].Start && ranges[i].Start - ranges[i - 1].End > 1);
    }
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

// The lines' ranges merge and lose the ranges of the lines marked "!".
void CheckMerge(std::string_view input) {
    std::vector<TStoredRange> ranges, allowed;
    while (!input.empty() && ranges.size() + allowed.size() < MaxMergedRanges) {
        const auto lineFeed = input.find('\n');
        std::string_view line = input.substr(0, lineFeed);
        const bool allow = line.starts_with('!');
        const auto imported = rangefile::ImportRangeLine(line.substr(allow ? 1 : 0));
        if (imported.Kind == TImportKind::Range)
            (allow ? allowed : ranges).push_back(imported.Range);
        input.remove_prefix(lineFeed == std::string_view::npos ? input.size() : lineFeed + 1);
    }
    std::vector<TStoredRange> merged = ranges;
    rangefile::MergeRanges(merged);
    Require(merged.size() <= ranges.size());
    RequireApart(merged);
    RequireSameAddresses(ranges, merged);

    std::vector<TStoredRange> allowedMerged = allowed;
    rangefile::MergeRanges(allowedMerged);
    std::vector<TStoredRange> left;
    rangefile::SubtractRanges(merged, allowedMerged,
                              [&left](const TStoredRange& range) { left.push_back(range); });
    RequireApart(left);
    // diff's two kinds of range: the first is what the subtraction left, and both come in one
    // address order.
    std::vector<TStoredRange> removed, added, changed;
    rangefile::DiffRanges(
        merged, allowedMerged,
        [&](const TStoredRange& range) {
            removed.push_back(range);
            changed.push_back(range);
        },
        [&](const TStoredRange& range) {
            added.push_back(range);
            changed.push_back(range);
        });
    Require(removed == left);
    RequireApart(added);
    for (std::size_t i = 1; i < changed.size(); ++i)
        Require(changed[i - 1].End < changed[i].Start);
    // Membership of "in ranges and not allowed" (and the other way round) changes only where a
    // range of either list, or of a result, begins or ends.
    const auto check = [&](std::uint32_t address) {
        Require(Covers(left, address) == (Covers(ranges, address) && !Covers(allowed, address)));
        Require(Covers(added, address) == (Covers(allowed, address) && !Covers(ranges, address)));
    };
    for (const auto* list : {&ranges, &allowed, &left, &added}) {
        for (const TStoredRange& range : *list) {
            check(range.Start);
            check(range.End);
            if (range.End != UINT32_MAX)
                check(range.End + 1);
        }
    }
}

// Converted as one block, the lines give what they give one by one.
void CheckLinesAsOneBlock(std::string_view input) {
    rangefile::TImportedBlock block;
    rangefile::ImportRangeBlock(input, block);
    const auto lines = rangefile::SplitLines(input);
    Require(block.Lines == lines.size());
    std::vector<TStoredRange> ranges;
    std::size_t allowEntries = 0, ipv6Entries = 0, problem = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const auto imported = rangefile::ImportRangeLine(lines[index]);
        if (imported.Kind == TImportKind::Range) {
            ranges.push_back(imported.Range);
        } else if (imported.Kind == TImportKind::Allow) {
            ++allowEntries;
        } else if (imported.Kind == TImportKind::IPv6) {
            ++ipv6Entries;
        } else if (imported.Kind != TImportKind::Blank) {
            Require(problem < block.Problems.size());
            const auto& reported = block.Problems[problem++];
            Require(reported.Index == index && reported.Kind == imported.Kind &&
                    reported.Line == lines[index]);
        }
    }
    Require(problem == block.Problems.size());
    Require(block.RangeLines == ranges.size() && block.AllowEntries == allowEntries &&
            block.IPv6Entries == ipv6Entries);
    Require(block.Ranges.size() <= ranges.size());
    if (ranges.size() > MaxMergedRanges)
        return;
    auto merged = ranges, joined = block.Ranges;
    rangefile::MergeRanges(merged);
    rangefile::MergeRanges(joined);
    Require(merged == joined);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckLine(input);
    CheckIPv6Line(input);
    CheckMerge(input);
    CheckLinesAsOneBlock(input);
    return 0;
}
