// libFuzzer target for the address lists that find reads. Any bytes, read in chunks of any
// sizes as find reads a list, give lines that are blank, an address, an IPv6 address or no
// address: an address's text is the line without its comment and blanks, and import reads it as
// that address (IPv4-mapped ones too); a line is IPv6 here exactly when it is to import.
// Lines marked "=" are the records of a range file instead: every address is found in exactly
// the records that hold it, in the file's order.
#include "rangefile/RangeImport.h"
#include "rangefile/RangeIndex.h"
#include "rangefile/RangeText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace rangefile;

// Enough records for a tree of several blocks, few enough for the scan that checks it.
constexpr std::size_t MaxRecords = 200;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

void CheckLine(std::string_view line, const TAddressLine& parsed) {
    if (parsed.Kind == TAddressLineKind::Blank) {
        Require(parsed.Text.empty());
        return;
    }
    // The text lies in the line, before any "#", without blanks around it.
    Require(parsed.Text.data() >= line.data() &&
            parsed.Text.data() + parsed.Text.size() <= line.data() + line.size());
    Require(!parsed.Text.empty() && parsed.Text.find('#') == std::string_view::npos);
    for (const char end : {parsed.Text.front(), parsed.Text.back()})
        Require(end != ' ' && end != '\t');
    if (const auto address = ParseAddress(parsed.Text))
        Require(parsed.Kind == TAddressLineKind::Address && *address == parsed.Address);
    // An address, IPv4 or IPv4-mapped, is the range of itself to import; IPv6 is IPv6 to both.
    const TImportedLine imported = ImportRangeLine(line);
    if (parsed.Kind == TAddressLineKind::Address)
        Require(imported.Kind == TImportKind::Range &&
                imported.Range == TStoredRange{parsed.Address, parsed.Address});
    Require((parsed.Kind == TAddressLineKind::IPv6) == (imported.Kind == TImportKind::IPv6));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::uint8_t seed = size > 0 ? data[0] : 0;
    std::size_t step = seed;
    // A small line limit, which the fuzzer can reach.
    TTextReader reader(
        [&](std::span<char> buffer) {
            step = step * 33 + 7;
            const std::size_t count = std::min({1 + step % 17, buffer.size(), text.size()});
            text.copy(buffer.data(), count);
            text.remove_prefix(count);
            return count;
        },
        256);
    std::vector<TStoredRange> records;
    std::vector<std::uint32_t> addresses;
    try {
        while (const auto line = reader.Next()) {
            if (line->starts_with('=')) {
                const auto imported = ImportRangeLine(line->substr(1));
                if (records.size() < MaxRecords && imported.Kind == TImportKind::Range)
                    records.push_back(imported.Range);
                // A record whose start is above its end holds nothing, but it counts.
                if (records.size() < MaxRecords && imported.Kind == TImportKind::StartAboveEnd)
                    records.push_back({UINT32_MAX, 0});
                continue;
            }
            const TAddressLine parsed = ParseAddressLine(*line);
            CheckLine(*line, parsed);
            if (parsed.Kind == TAddressLineKind::Address)
                addresses.push_back(parsed.Address);
        }
    } catch (const ETextError&) {
        // Binary input or a line past the limit ends the list; what came before still counts.
    }
    TRangeIndex index;
    for (const TStoredRange& record : records)
        index.Add(record);
    index.Build();
    std::vector<TIndexedRange> found;
    for (const std::uint32_t address : addresses) {
        index.Find(address, found);
        std::size_t next = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].Start > address || address > records[i].End)
                continue;
            Require(next < found.size() && found[next].Record == i + 1 &&
                    found[next].Range == records[i]);
            ++next;
        }
        Require(next == found.size());
    }
    // Looked up all at once, the same records for each address.
    std::vector<TIndexedRange> all;
    std::vector<std::size_t> firsts;
    index.Find(addresses, all, firsts);
    Require(firsts.size() == addresses.size() + 1);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        index.Find(addresses[i], found);
        Require(firsts[i + 1] - firsts[i] == found.size());
        for (std::size_t j = 0; j < found.size(); ++j)
            Require(all[firsts[i] + j].Record == found[j].Record &&
                    all[firsts[i] + j].Range == found[j].Range);
    }
    return 0;
}
