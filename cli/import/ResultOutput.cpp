// The lines of a result, made in place: results run to millions of lines.
#include "import/ResultOutput.h"

#include "Output.h"
#include "rangefile/RangeImport.h"

namespace vantrel::cli {

using rangefile::TStoredRange;

ResultOutput::ResultOutput(ResultFormat format, std::string_view mark)
    : format_(format), mark_(mark) {}

void ResultOutput::Add(const TStoredRange& range) {
    addresses_ += rangefile::AddressCount(range);
    if (!format_.cidr) {
        ++lines_;
        if (!format_.count) {
            line_.assign(mark_);
            rangefile::AppendRangeLine(line_, range);
            Print(line_);
        }
        return;
    }
    for (std::optional<std::uint32_t> start = range.Start; start && *start <= range.End;) {
        const rangefile::TCidrBlock block = rangefile::FirstCidrBlock(*start, range.End);
        ++lines_;
        if (!format_.count) {
            line_.assign(mark_);
            rangefile::AppendCidrLine(line_, block);
            Print(line_);
        }
        start = rangefile::AfterCidrBlock(block);
    }
}

void ResultOutput::PrintCount(std::uint64_t addresses) const {
    Print(mark_ + std::to_string(lines_) + " " + std::to_string(addresses) + "\n");
}

} // namespace vantrel::cli
