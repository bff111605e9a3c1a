// How import and diff print a result: each range as it is, or as the fewest CIDR blocks that
// cover it, after a mark ("-" and "+" for diff); or, for a count, only how many lines that would
// have been and how many addresses they hold.
#pragma once

#include "Command.h"
#include "rangefile/RangeLine.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::cli {

// The options that choose the form, shared by the commands that print results.
inline constexpr Option CidrOption{
    .longName = "--cidr",
    .help = "print each range as the fewest CIDR blocks that cover it",
    .manual = R"(For
.B import
and
.BR diff :
print each range as the fewest CIDR blocks that cover exactly its addresses, in order:
.IR a.b.c.d / n ,
and a single address without
.BR /32 ,
as firewalls take them.)",
};

inline constexpr Option CountOption{
    .longName = "--count",
    .help = "print only how many lines and distinct addresses the result holds",
    .manual = R"(For
.B import
and
.BR diff :
instead of the result, print one line of two decimal numbers: how many lines would have been
printed (with
.BR \-\-cidr ,
the blocks) and how many distinct addresses they hold.
.B diff
prints two such lines, the first after
.BR \- ,
the second after
.BR + .)",
};

struct ResultFormat {
    bool cidr = false;
    bool count = false;
};

class ResultOutput {
public:
    explicit ResultOutput(ResultFormat format, std::string_view mark = {});

    // Prints the range at once, or counts its lines; its addresses are summed either way.
    void Add(const rangefile::TStoredRange& range);

    // The same for many ranges; plain lines without a mark are made a block of output at a time.
    void AddMany(std::span<const rangefile::TStoredRange> ranges);

    std::uint64_t Lines() const noexcept { return lines_; }
    // The sum over every range added: the distinct addresses when the ranges are merged.
    std::uint64_t Addresses() const noexcept { return addresses_; }

    // The count's line, "MARK LINES ADDRESSES" without spaces after the mark.
    void PrintCount(std::uint64_t addresses) const;

private:
    char* Mark(std::size_t room) const;

    ResultFormat format_;
    std::string mark_;
    std::uint64_t lines_ = 0;
    std::uint64_t addresses_ = 0;
};

} // namespace vantrel::cli
