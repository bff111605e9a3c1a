// import: prints the ranges of lists in the common forms as the lines that build takes, merged
// and without the addresses of allow-lists when asked.
#include "Command.h"
#include "Input.h"
#include "Output.h"
#include "Report.h"
#include "import/ListReader.h"
#include "import/OwnNetwork.h"
#include "import/RangeStore.h"
#include "import/ResultOutput.h"
#include "import/WholeResult.h"
#include "rangefile/RangeSet.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vantrel::cli {

namespace {

using rangefile::TStoredRange;

constexpr Option Merge{
    .longName = "--merge",
    .help = "print the shortest sorted list of the same addresses",
    .manual = R"(For
.BR import :
print the shortest sorted list of ranges that covers exactly the accepted addresses;
overlapping and adjacent ranges are joined.)",
};

constexpr Option Common{
    .longName = "--common",
    .help = "print only the addresses that every input holds, merged",
    .manual = R"(For
.BR import :
print the addresses that every input holds, merged, as with
.BR \-\-merge ;
one input gives that input merged.
.B \-\-except
still applies.)",
};

constexpr const Option* Options[] = {
    &Merge, &ExceptOption, &Common, &CidrOption, &CountOption, &OutputFileOption, &AllowEmptyOption,
};

// A target that keeps the ranges of a list in the store, to be merged.
RangeTarget Keeping(RangeStore& store, InputsRead& read) {
    return {[&store, &read](std::span<const TStoredRange> many) {
                read.ranges += many.size();
                store.AddMany(many);
            },
            [&store](std::uint64_t bytes) { store.Expect(bytes); }, true};
}

// Hands keep the addresses that every input holds: each input is merged on its own, and the
// result so far keeps only what it shares with it. The last one's share is handed on as it is
// found rather than held. Once an input has failed there is no result to find, and the rest are
// only read for their reports.
void ReadCommon(const std::vector<std::string>& inputs, InputsRead& read,
                const std::function<void(const TStoredRange&)>& keep) {
    std::vector<TStoredRange> common;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        RangeStore one;
        read.Take(ReadList(inputs[i], Keeping(one, read)));
        if (read.failed)
            continue;
        one.Merge();
        if (i == 0) {
            common = std::move(one.Ranges());
        } else if (i + 1 < inputs.size()) {
            std::vector<TStoredRange> shared;
            rangefile::IntersectRanges(common, one.Ranges(), [&shared](const TStoredRange& range) {
                shared.push_back(range);
            });
            common = std::move(shared);
        } else {
            rangefile::IntersectRanges(common, one.Ranges(), keep);
            return;
        }
    }
    if (read.failed)
        return;
    for (const TStoredRange& range : common)
        keep(range);
}

// Without --merge, --except or --common each range is printed as soon as it is read; with them,
// only the 8 bytes of each range are kept until the merge. --count prints, instead of the ranges,
// how many lines they would have been and how many distinct addresses they hold: without a merge,
// the ranges are kept for that alone. Damage in an input is reported and the other inputs are
// still read, but a result made of them all (merged, counted or saved with -o) is then neither
// printed nor saved: only ranges printed as they are read have gone out already. A result that
// would block loopback, private or link-local addresses is warned about at the end, once,
// whatever form it was printed in.
int Import(const Arguments& args) {
    const std::vector<std::string>& except = args.Values(ExceptOption);
    const std::vector<std::string> inputs = args.OperandsOrDefault();
    const std::optional<std::string> outputFile = args.Value(OutputFileOption);
    const ResultFormat format{args.Has(CidrOption), args.Has(CountOption)};
    if (outputFile && (format.cidr || format.count))
        throw UsageError(std::string(format.cidr ? "'--cidr'" : "'--count'") +
                         " can't go with '-o': -o saves the ranges as a range file");
    if (args.Has(AllowEmptyOption) && !outputFile)
        throw UsageError("'--allow-empty' is for a result saved with '-o'");

    const std::vector<TStoredRange> allowed = ReadAllowLists(except, outputFile);
    const bool common = args.Has(Common);
    const bool merge = common || args.Has(Merge) || !except.empty();
    std::optional<RangeFileResult> file;
    if (outputFile)
        file.emplace(*outputFile);
    ResultOutput output(format);
    OwnNetworkCount own;
    std::uint64_t resultRanges = 0;
    const auto show = [&](const TStoredRange& range) {
        ++resultRanges;
        if (file)
            file->Add(range);
        else
            output.Add(range);
        own.Add(range);
    };
    // The same for many ranges: printed lines are made a block of output at a time.
    const auto showMany = [&](std::span<const TStoredRange> many) {
        if (file) {
            for (const TStoredRange& range : many)
                show(range);
            return;
        }
        resultRanges += many.size();
        output.AddMany(many);
        for (const TStoredRange& range : many)
            own.Add(range);
    };

    InputsRead read;
    RangeStore ranges;
    bool anyShared = false;
    rangefile::TRangeSubtraction allowedOut(allowed, show);
    if (common) {
        ReadCommon(inputs, read, [&](const TStoredRange& range) {
            anyShared = true;
            allowedOut.Add(range);
        });
        RequireWholeInputs(read, outputFile);
    } else if (merge) {
        for (const std::string& input : inputs)
            read.Take(ReadList(input, Keeping(ranges, read)));
        RequireWholeInputs(read, outputFile);
        if (allowed.empty())
            ranges.Merge(showMany);
        else
            ranges.Merge([&allowedOut](std::span<const TStoredRange> many) {
                for (const TStoredRange& range : many)
                    allowedOut.Add(range);
            });
    } else {
        const RangeTarget print{[&](std::span<const TStoredRange> many) {
                                    read.ranges += many.size();
                                    for (const TStoredRange& range : many)
                                        show(range);
                                    if (format.count)
                                        ranges.AddMany(many);
                                },
                                {},
                                false};
        for (const std::string& input : inputs)
            read.Take(ReadList(input, print));
        if (format.count || file)
            RequireWholeInputs(read, outputFile);
        ranges.Merge();
    }
    if (format.count) {
        std::uint64_t addresses = output.Addresses();
        if (!merge) {
            addresses = 0;
            for (const TStoredRange& range : ranges.Ranges())
                addresses += rangefile::AddressCount(range);
        }
        output.PrintCount(addresses);
    }
    // An input of allow entries only is a list that blocks nothing: no more use than one in
    // which nothing was recognised. An empty result of a set operation is a result, but one
    // worth saying.
    if (read.ranges == 0 && !read.failed && !read.emptyList)
        throw CommandError({}, "no ranges: the inputs hold only allow entries");
    if (resultRanges == 0 && read.ranges > 0 && !read.failed)
        Report({}, common && !anyShared ? "no address is in every input"
                                        : "no ranges left after the allow-lists");
    if (file)
        file->Save(read, args.Has(AllowEmptyOption));
    if (const std::uint64_t addresses = own.Addresses(); addresses > 0)
        PrintError(OwnNetworkWarning(addresses));
    return read.failed ? ExitFailure : ExitOk;
}

} // namespace

extern const Command ImportCommand{
    .name = "import",
    .options = Options,
    .operands = "[INPUT]...",
    .operandNaming = Naming::Inputs,
    .maxOperands = AnyNumber,
    .defaultOperand = StdinName,
    .help = "print one a.b.c.d-e.f.g.h line per range of lists of addresses (a.b.c.d), ranges "
            "(A-B), CIDR blocks (A/N, or A/M with a netmask M), named ranges (NAME:A-B) and DAT "
            "lines (A - B , LEVEL , DESCRIPTION); \"#\" starts a comment. Binary P2B lists and "
            "gzip-compressed lists are read too; every input is recognised by its content. A "
            "result that holds loopback, private or link-local addresses is warned about",
    .run = Import,
};

} // namespace vantrel::cli
