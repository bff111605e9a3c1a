// The lines of a result, made in place: results run to millions of lines.
#include "import/ResultOutput.h"

#include "Output.h"
#include "rangefile/AddressText.h"
#include "rangefile/RangeSet.h"

#include <algorithm>
#include <cstring>

namespace vantrel::cli {

using rangefile::TStoredRange;

ResultOutput::ResultOutput(ResultFormat format, std::string_view mark)
    : format_(format), mark_(mark) {}

void ResultOutput::Add(const TStoredRange& range) {
    addresses_ += rangefile::AddressCount(range);
    if (!format_.cidr) {
        ++lines_;
        if (!format_.count)
            PrintedTo(rangefile::PutRangeLine(Mark(rangefile::RangeLineRoom), range));
        return;
    }
    for (std::optional<std::uint32_t> start = range.Start; start && *start <= range.End;) {
        const rangefile::TCidrBlock block = rangefile::FirstCidrBlock(*start, range.End);
        ++lines_;
        if (!format_.count)
            PrintedTo(
                rangefile::PutCidrLine(Mark(rangefile::CidrLineRoom), block.Address, block.Prefix));
        start = rangefile::AfterCidrBlock(block);
    }
}

void ResultOutput::AddMany(std::span<const TStoredRange> ranges) {
    if (format_.cidr || format_.count || !mark_.empty()) {
        for (const TStoredRange& range : ranges)
            Add(range);
        return;
    }
    constexpr std::size_t most = OutputRoomMost / rangefile::RangeLineRoom;
    while (!ranges.empty()) {
        const auto part = ranges.first(std::min(most, ranges.size()));
        char* out = OutputRoom(part.size() * rangefile::RangeLineRoom);
        for (const TStoredRange& range : part) {
            addresses_ += rangefile::AddressCount(range);
            out = rangefile::PutRangeLine(out, range);
        }
        PrintedTo(out);
        lines_ += part.size();
        ranges = ranges.subspan(part.size());
    }
}

// Room for a line after the mark, the mark written.
char* ResultOutput::Mark(std::size_t room) const {
    char* out = OutputRoom(mark_.size() + room);
    std::memcpy(out, mark_.data(), mark_.size());
    return out + mark_.size();
}

void ResultOutput::PrintCount(std::uint64_t addresses) const {
    Print(mark_ + std::to_string(lines_) + " " + std::to_string(addresses) + "\n");
}

} // namespace vantrel::cli
