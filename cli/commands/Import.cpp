// import: prints the ranges of lists in the common forms as the lines that build takes, merged
// and without the addresses of allow-lists when asked.
#include "Command.h"
#include "Input.h"
#include "Output.h"
#include "Report.h"
#include "import/ListReader.h"
#include "import/RangeStore.h"
#include "rangefile/RangeImport.h"

#include <algorithm>
#include <cstdint>

namespace vantrel::cli {

namespace {

using rangefile::TStoredRange;

constexpr Option Options[] = {
    {"", "--merge", "", false, "import: print the shortest sorted list of the same\naddresses",
     R"(For
.BR import :
print the shortest sorted list of ranges that covers exactly the accepted addresses;
overlapping and adjacent ranges are joined.)"},
    {"", "--except", "LIST", true, "import: leave out the addresses of LIST, and merge", R"(For
.BR import :
a list in any of the forms of
.B IMPORTED LISTS
whose addresses are left out of the result, which is then printed merged, as with
.BR \-\-merge .
Every address the list names counts, its DAT allow entries too.
It may be given many times;
.BI \-\-except= LIST
works too.)",
     Naming::Inputs},
};

// Without --merge or --except each range is printed as soon as it is read; with them, only the
// 8 bytes of each range are kept until the merge. Damage in an input is reported and the rest
// still counts; an allow-list that can't be applied stops the import before any range is printed,
// since printing the ranges without it would block the very addresses it was meant to leave out.
int Import(const Arguments& args) {
    const std::vector<std::string>& except = args.Values("--except");
    std::vector<std::string> inputs = args.operands;
    if (inputs.empty())
        inputs.emplace_back(StdinName);
    if (std::count(inputs.begin(), inputs.end(), StdinName) +
            std::count(except.begin(), except.end(), StdinName) >
        1)
        throw UsageError(args.operands.empty()
                             ? "standard input ('-') given more than once: it is also the input "
                               "when no INPUT is named"
                             : "standard input ('-') given more than once");

    RangeStore allowed;
    bool allowListFailed = false;
    for (const std::string& list : except)
        allowListFailed |= !ReadList(
            list, {[&allowed](std::span<const TStoredRange> many) { allowed.AddMany(many); },
                   {},
                   true,
                   true});
    if (allowListFailed)
        throw CommandError({}, "allow-list not applied: no ranges printed");
    rangefile::MergeRanges(allowed.Ranges());

    const bool merge = args.Has("--merge") || !except.empty();
    RangeStore ranges;
    std::uint64_t read = 0;
    const RangeTarget keep{[&ranges, &read](std::span<const TStoredRange> many) {
                               read += many.size();
                               ranges.AddMany(many);
                           },
                           [&ranges](std::uint64_t bytes) { ranges.Expect(bytes); }, true};
    const RangeTarget print{[&read](std::span<const TStoredRange> many) {
                                read += many.size();
                                for (const TStoredRange& range : many)
                                    PrintRange(range);
                            },
                            {},
                            false};
    bool failed = false;
    for (const std::string& input : inputs)
        failed |= !ReadList(input, merge ? keep : print);
    rangefile::MergeRanges(ranges.Ranges());
    std::uint64_t printed = merge ? 0 : read;
    rangefile::SubtractRanges(ranges.Ranges(), allowed.Ranges(),
                              [&printed](const TStoredRange& range) {
                                  ++printed;
                                  PrintRange(range);
                              });
    // An input of allow entries only is a list that blocks nothing: no more use than one in
    // which nothing was recognised. An allow-list that removes every range is a result, but
    // an empty one is worth saying.
    if (read == 0 && !failed)
        throw CommandError({}, "no ranges: the inputs hold only allow entries");
    if (printed == 0 && !failed)
        PrintError("vantrel-cli: no ranges left after the allow-lists\n");
    return failed ? ExitFailure : ExitOk;
}

} // namespace

extern const Command ImportCommand{"import",
                                   Options,
                                   "[INPUT]...",
                                   AnyNumber,
                                   "print one a.b.c.d-e.f.g.h line per range of lists\n"
                                   "of addresses (a.b.c.d), ranges (A-B), CIDR blocks\n"
                                   "(A/N, or A/M with a netmask M), named ranges\n"
                                   "(NAME:A-B) and DAT lines\n"
                                   "(A - B , LEVEL , DESCRIPTION); \"#\" starts a\n"
                                   "comment. Binary P2B lists and gzip-compressed\n"
                                   "lists are read too; every input is recognised by\n"
                                   "its content",
                                   Import,
                                   Naming::Inputs};

} // namespace vantrel::cli
