// diff: what changed between two lists, address by address: the addresses only in the old one
// after "-", those only in the new one after "+", as merged ranges in address order.
#include "Command.h"
#include "Input.h"
#include "Report.h"
#include "import/ListReader.h"
#include "import/RangeStore.h"
#include "import/ResultOutput.h"
#include "rangefile/RangeSet.h"

#include <vector>

namespace vantrel::cli {

namespace {

using rangefile::TStoredRange;

constexpr const Option* Options[] = {&CidrOption, &CountOption};

// The list merged; nothing when it could not be read whole, which is already reported.
std::optional<std::vector<TStoredRange>> ReadMerged(const std::string& input) {
    RangeStore store;
    const ListRead outcome =
        ReadList(input, {[&store](std::span<const TStoredRange> many) { store.AddMany(many); },
                         [&store](std::uint64_t bytes) { store.Expect(bytes); }, true});
    if (outcome == ListRead::Failed)
        return std::nullopt;
    store.Merge();
    return std::move(store.Ranges());
}

// The status is diff's: 0 the same addresses, 1 not, 2 trouble. A list that can't be read whole
// gives no lines at all: a difference against part of a list would be wrong in both directions.
int Diff(const Arguments& args) {
    const auto before = ReadMerged(args.operands[0]);
    const auto after = ReadMerged(args.operands[1]);
    if (!before || !after)
        return ExitUsage;

    const ResultFormat format{args.Has(CidrOption), args.Has(CountOption)};
    ResultOutput removed(format, "-");
    ResultOutput added(format, "+");
    rangefile::DiffRanges(
        *before, *after, [&removed](const TStoredRange& range) { removed.Add(range); },
        [&added](const TStoredRange& range) { added.Add(range); });
    if (format.count) {
        removed.PrintCount(removed.Addresses());
        added.PrintCount(added.Addresses());
    }
    return removed.Lines() + added.Lines() == 0 ? ExitOk : ExitFailure;
}

} // namespace

extern const Command DiffCommand{
    .name = "diff",
    .options = Options,
    .operands = "OLD NEW",
    .operandNaming = Naming::OneInput,
    .minOperands = 2,
    .maxOperands = 2,
    .help = "print the addresses only in list OLD after \"-\", those only in list NEW after "
            "\"+\", as merged ranges in address order; status 0 when the lists hold the same "
            "addresses, 1 when not, 2 on trouble",
    .run = Diff,
    .failureStatus = ExitUsage,
};

} // namespace vantrel::cli
