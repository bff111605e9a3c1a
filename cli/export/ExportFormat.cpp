// The choice of format, the checks of the names that scripts hold, and the lines import prints.
#include "export/ExportFormat.h"

#include "export/BlockList.h"
#include "export/FirewallScript.h"
#include "rangefile/AddressText.h"
#include "rangefile/RangeSet.h"

#include <array>
#include <utility>

namespace vantrel::cli {

using rangefile::TStoredRange;

namespace {

constexpr std::array<std::pair<std::string_view, ExportFormat>, 7> Formats{{
    {"nft", ExportFormat::Nft},
    {"ipset", ExportFormat::Ipset},
    {"p2p", ExportFormat::P2p},
    {"dat", ExportFormat::Dat},
    {"p2b", ExportFormat::P2b},
    {"ranges", ExportFormat::Ranges},
    {"cidr", ExportFormat::Cidr},
}};

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsIdentifierCharacter(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

void WriteRanges(const ExportRanges& ranges, ExportOut& out) {
    ranges.ForEach([&out](const TStoredRange& range) {
        rangefile::AppendRangeLine(out.Text(), range);
        out.Chunk();
    });
}

void WriteCidrBlocks(const ExportRanges& ranges, ExportOut& out) {
    ranges.ForEach([&out](const TStoredRange& range) {
        for (std::optional<std::uint32_t> start = range.Start; start && *start <= range.End;) {
            const rangefile::TCidrBlock block = rangefile::FirstCidrBlock(*start, range.End);
            rangefile::AppendCidrLine(out.Text(), block);
            out.Chunk();
            start = rangefile::AfterCidrBlock(block);
        }
    });
}

} // namespace

std::optional<ExportFormat> FindExportFormat(std::string_view name) {
    for (const auto& [formatName, format] : Formats)
        if (formatName == name)
            return format;
    return std::nullopt;
}

// A letter first: nft reads a name that starts with a digit as a number.
std::optional<std::string> IdentifierProblem(std::string_view name) {
    if (name.empty())
        return "empty";
    if (name.size() > MaxNameLength)
        // Appended rather than "..." + std::string, which GCC 12 for 32-bit Windows takes for an
        // overlapping copy (-Wrestrict).
        return std::string("longer than ")
            .append(std::to_string(MaxNameLength))
            .append(" characters");
    if (!IsLetter(name.front()))
        return "does not start with a letter";
    for (const char c : name)
        if (!IsIdentifierCharacter(c))
            return "holds a character other than a letter, a digit, '_' or '-'";
    return std::nullopt;
}

std::optional<std::string> ParseTable(std::string_view text, ExportSettings& settings) {
    static constexpr std::string_view Families[] = {"ip", "ip6", "inet", "arp", "bridge", "netdev"};
    std::string_view family = "inet";
    std::string_view name = text;
    if (const auto space = text.find(' '); space != std::string_view::npos) {
        family = text.substr(0, space);
        name = text.substr(space + 1);
        bool known = false;
        for (const std::string_view one : Families)
            known |= one == family;
        if (!known)
            return "family not one of ip, ip6, inet, arp, bridge, netdev";
    }
    if (auto problem = IdentifierProblem(name))
        return "name " + *problem;
    settings.tableFamily = family;
    settings.table = name;
    return std::nullopt;
}

ExportOut::ExportOut(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {
    text_.reserve(2 * ChunkSize);
}

void ExportOut::Flush() {
    if (text_.empty())
        return;
    sink_(text_);
    text_.clear();
}

void ExportRanges::ForEach(const std::function<void(const TStoredRange&)>& take) const {
    if (!names_.empty()) {
        for (const NamedRange& named : named_)
            take(named.Range);
        return;
    }
    if (allowed_.empty()) {
        for (const TStoredRange& range : merged_)
            take(range);
        return;
    }
    rangefile::SubtractRanges(merged_, allowed_, take);
}

void ExportRanges::ForEachNamed(
    const std::function<void(const TStoredRange&, std::uint32_t)>& take) const {
    if (!names_.empty()) {
        for (const NamedRange& named : named_)
            take(named.Range, named.Name);
        return;
    }
    ForEach([&take](const TStoredRange& range) { take(range, 0); });
}

std::size_t ExportRanges::Count() const {
    if (!names_.empty())
        return named_.size();
    if (allowed_.empty())
        return merged_.size();
    std::size_t count = 0;
    ForEach([&count](const TStoredRange&) { ++count; });
    return count;
}

void WriteExport(ExportFormat format, const ExportSettings& settings, const ExportRanges& ranges,
                 ExportOut& out) {
    switch (format) {
    case ExportFormat::Nft:
        WriteNftScript(settings, ranges, out);
        break;
    case ExportFormat::Ipset:
        WriteIpsetScript(settings, ranges, out);
        break;
    case ExportFormat::P2p:
        WriteP2pList(settings, ranges, out);
        break;
    case ExportFormat::Dat:
        WriteDatList(settings, ranges, out);
        break;
    case ExportFormat::P2b:
        WriteP2bList(settings, ranges, out);
        break;
    case ExportFormat::Ranges:
        WriteRanges(ranges, out);
        break;
    case ExportFormat::Cidr:
        WriteCidrBlocks(ranges, out);
        break;
    }
    out.Flush();
}

} // namespace vantrel::cli
