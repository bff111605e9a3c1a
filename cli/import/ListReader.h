// Reads one list for import, recognised by its content (gzip, a range file, P2B or text), and hands
// its ranges on; damage is reported with its place, and what was read around it still counts.
#pragma once

#include "Command.h"
#include "rangefile/RangeLine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// --except, of the commands that read lists.
inline constexpr Option ExceptOption{
    .longName = "--except",
    .valueName = "LIST",
    .naming = Naming::Inputs,
    .repeats = true,
    .help = "leave out the addresses of LIST, and merge",
    .manual = R"(For
.B import
and
.BR export :
a list in any of the forms of
.B IMPORTED LISTS
whose addresses are left out of the result, which is then printed merged, as with
.BR \-\-merge .
Every address the list names counts, its DAT allow entries too.
A list of 10.0.0.0/8, 127.0.0.0/8, 169.254.0.0/16, 172.16.0.0/12 and 192.168.0.0/16 keeps out
the loopback, private and link-local addresses that
.B import
warns about.
It may be given many times;
.BI \-\-except= LIST
works too.)",
};

// Where the ranges of a list go.
struct RangeTarget {
    // Takes ranges in their order.
    std::function<void(std::span<const rangefile::TStoredRange>)> keep;
    // Told the size of a list that is read as it is stored (not compressed), before its ranges.
    std::function<void(std::uint64_t)> expect;
    // Set when nothing is printed before the whole list is read: the lines of text are then
    // converted on other threads, in batches, and ranges that continue the one before are joined
    // on the way.
    bool merged = false;
    // Set for allow-lists, which are always merged: every address they name is to be left out,
    // so a DAT allow entry counts as a range there, which a list to block skips.
    bool allowEntriesAreRanges = false;
};

enum class ListRead {
    Ok,
    // A range file without records: an empty list, said so on standard error.
    Empty,
    // The input was damaged, could not be read, or gave no range at all: a list in a form this
    // program does not know is never taken for an empty one.
    Failed,
};

// Takes a range with its name: the NAME of "NAME:A-B", the DESCRIPTION of a DAT line, the name
// of a P2B record; empty for every other form.
using NamedRangeTaker = std::function<void(const rangefile::TStoredRange&, std::string_view)>;

// Reads the list and hands each of its ranges to the target, or with named, each range and its
// name to named instead (text is then read on this thread, a line at a time). Throws only what
// ends the whole command (a closed standard output or error, a failed write of the file being
// saved, no memory).
ListRead ReadList(const std::string& input, const RangeTarget& target,
                  const NamedRangeTaker& named = {});

// Reads the allow-lists of --except and returns their ranges merged. One that can't be applied
// stops the command (CommandError) before any range is printed or written, since the result
// without it would block the very addresses it was meant to leave out. output is where the
// result would be saved, if anywhere, for the message.
std::vector<rangefile::TStoredRange> ReadAllowLists(const std::vector<std::string>& except,
                                                    const std::optional<std::string>& output);

} // namespace vantrel::cli
