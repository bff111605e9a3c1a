// The nftables and ipset scripts. Both hold the set's name and the table's as they were checked
// (IdentifierProblem), so nothing from an input reaches a command.
#include "export/FirewallScript.h"

#include "rangefile/AddressText.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

namespace vantrel::cli {

using rangefile::TCidrBlock;
using rangefile::TStoredRange;

namespace {

// An "add element" statement holds this many elements, this many to a line: nft parses each
// statement whole, and editors and diffs cope with such lines.
constexpr std::size_t ElementsPerStatement = 4096;
constexpr std::size_t ElementsPerLine = 8;

// A range as nft writes it back: a block as "a.b.c.d/n", a single address alone, else "A-B".
void AppendNftElement(std::string& out, const TStoredRange& range) {
    const TCidrBlock block = rangefile::FirstCidrBlock(range.Start, range.End);
    rangefile::AppendAddress(out, range.Start);
    if (!rangefile::AfterCidrBlock(block) || *rangefile::AfterCidrBlock(block) > range.End) {
        if (block.Prefix < 32) {
            out += '/';
            out += std::to_string(block.Prefix);
        }
        return;
    }
    out += '-';
    rangefile::AppendAddress(out, range.End);
}

// Hands each block of the fewest that cover the ranges to take; hash:net holds no /0, so the
// whole address space is its two halves.
template <class Take> void ForEachBlock(const ExportRanges& ranges, Take take) {
    ranges.ForEach([&take](const TStoredRange& range) {
        for (std::optional<std::uint32_t> start = range.Start; start && *start <= range.End;) {
            TCidrBlock block = rangefile::FirstCidrBlock(*start, range.End);
            if (block.Prefix == 0) {
                take(TCidrBlock{0, 1});
                block = {0x80000000u, 1};
            }
            take(block);
            start = rangefile::AfterCidrBlock(block);
        }
    });
}

} // namespace

// The table and the set are added (nothing changes where they exist), and with replace the set
// is flushed: nft -f applies the whole file as one transaction, so the set is never seen empty
// or half filled, and a file that fails changes nothing.
void WriteNftScript(const ExportSettings& settings, const ExportRanges& ranges, ExportOut& out) {
    std::string& text = out.Text();
    const std::string table = settings.tableFamily + " " + settings.table;
    const std::string set = table + " " + settings.name;
    const std::size_t count = ranges.Count();
    text += "#!/usr/sbin/nft -f\n# " + std::to_string(count) +
            " ranges, written by vantrel-cli export\n";
    text += "add table " + table + "\n";
    text += "add set " + set + " { type ipv4_addr; flags interval; }\n";
    if (settings.replace)
        text += "flush set " + set + "\n";
    const std::string statement = "add element " + set + " {";
    std::size_t i = 0;
    ranges.ForEach([&](const TStoredRange& range) {
        std::string& line = out.Text();
        if (i % ElementsPerStatement == 0)
            line += statement;
        line += i % ElementsPerLine == 0 ? "\n\t" : " ";
        AppendNftElement(line, range);
        ++i;
        line += i % ElementsPerStatement == 0 || i == count ? "\n}\n" : ",";
        out.Chunk();
    });
}

// The set holds every block with room to spare for none: maxelem is the count of blocks, and at
// least ipset's own default. Its hash starts at about a block per four buckets' worth, so that
// loading a long list does not rehash it again and again.
void WriteIpsetScript(const ExportSettings& settings, const ExportRanges& ranges, ExportOut& out) {
    std::uint64_t blocks = 0;
    ForEachBlock(ranges, [&blocks](const TCidrBlock&) { ++blocks; });
    const std::uint64_t maxelem = std::max<std::uint64_t>(65536, blocks);
    const std::uint64_t hashsize = std::bit_ceil(std::max<std::uint64_t>(1024, blocks / 4));

    std::string& text = out.Text();
    const std::string filled =
        settings.replace ? settings.name + std::string(TemporarySetSuffix) : settings.name;
    text += "# " + std::to_string(blocks) + " blocks, written by vantrel-cli export\n";
    text += "create " + filled + " hash:net family inet hashsize " + std::to_string(hashsize) +
            " maxelem " + std::to_string(maxelem) + "\n";
    const std::string add = "add " + filled + " ";
    ForEachBlock(ranges, [&](const TCidrBlock& block) {
        text += add;
        rangefile::AppendCidrLine(text, block);
        out.Chunk();
    });
    if (settings.replace) {
        text += "swap " + filled + " " + settings.name + "\n";
        text += "destroy " + filled + "\n";
    }
}

} // namespace vantrel::cli
