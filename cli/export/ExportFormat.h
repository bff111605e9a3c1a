// The forms export writes a merged list in, each as the program that loads it reads it: nftables
// and ipset scripts (FirewallScript), the block lists of BitTorrent clients (BlockList), and the
// lines import prints.
#pragma once

#include "rangefile/RangeLine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::cli {

enum class ExportFormat { Nft, Ipset, P2p, Dat, P2b, Ranges, Cidr };

// The format of that name ("nft", "ipset", "p2p", "dat", "p2b", "ranges", "cidr"), or nothing.
std::optional<ExportFormat> FindExportFormat(std::string_view name);

inline constexpr std::string_view ExportFormatNames = "nft, ipset, p2p, dat, p2b, ranges, cidr";

struct ExportSettings {
    // The set's name in the scripts, every range's name in the block lists.
    std::string name = "vantrel";
    // The nftables table that holds the set: its family and its name.
    std::string tableFamily = "inet";
    std::string table = "vantrel";
    // The scripts replace the set's contents in one step rather than define it.
    bool replace = false;
};

// Set names, table names and range names go into scripts that run as root and into lists that
// other programs parse, so they are identifiers: a letter, then letters, digits, "_" and "-".
// A name that ipset must also hold with TemporarySetSuffix after it keeps to MaxNameLength. The
// reason a name is refused, or nothing.
inline constexpr std::size_t MaxNameLength = 27;
std::optional<std::string> IdentifierProblem(std::string_view name);

// "[FAMILY] NAME" into the settings (the family inet when only a name is given); the reason it
// is refused, or nothing.
std::optional<std::string> ParseTable(std::string_view text, ExportSettings& settings);

// Where a format's bytes go: appended to Text(), handed to the sink a chunk at a time.
class ExportOut {
public:
    explicit ExportOut(std::function<void(std::string_view)> sink);

    std::string& Text() noexcept { return text_; }
    // Hands on what Text() holds once it is a chunk or more.
    void Chunk() {
        if (text_.size() >= ChunkSize)
            Flush();
    }
    void Flush();

    static constexpr std::size_t ChunkSize = 1 << 16;

private:
    std::function<void(std::string_view)> sink_;
    std::string text_;
};

// A range and the index of its name.
struct NamedRange {
    rangefile::TStoredRange Range;
    std::uint32_t Name = 0;
};

// The ranges to write, walked as often as a format needs (to count them, then to write them)
// rather than held a second time: merged ranges (sorted, neither overlapping nor adjacent) less
// those of the allow-lists, each under the one name of the settings; or ranges that keep their
// own names (NamedRangeStore), sorted by their start.
class ExportRanges {
public:
    ExportRanges(std::span<const rangefile::TStoredRange> merged,
                 std::span<const rangefile::TStoredRange> allowed)
        : merged_(merged), allowed_(allowed) {}
    ExportRanges(std::span<const NamedRange> named, std::span<const std::string> names)
        : named_(named), names_(names) {}

    void ForEach(const std::function<void(const rangefile::TStoredRange&)>& take) const;
    // Each range with the index of its name.
    void ForEachNamed(
        const std::function<void(const rangefile::TStoredRange&, std::uint32_t)>& take) const;
    std::size_t Count() const;

    // The names that the indexes stand for: the settings' name alone, or the kept names.
    std::size_t NameCount() const noexcept { return names_.empty() ? 1 : names_.size(); }
    std::string_view Name(std::uint32_t index, const ExportSettings& settings) const {
        return names_.empty() ? std::string_view(settings.name) : std::string_view(names_[index]);
    }

private:
    std::span<const rangefile::TStoredRange> merged_;
    std::span<const rangefile::TStoredRange> allowed_;
    std::span<const NamedRange> named_;
    std::span<const std::string> names_;
};

// Writes the ranges in the format.
void WriteExport(ExportFormat format, const ExportSettings& settings, const ExportRanges& ranges,
                 ExportOut& out);

} // namespace vantrel::cli
