// find: prints the records of a range file that hold each of the addresses given.
#include "Command.h"
#include "Input.h"
#include "Output.h"
#include "Report.h"
#include "rangefile/RangeFile.h"
#include "rangefile/RangeImport.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vantrel::cli {

namespace {

constexpr Option Options[] = {
    {"-f", "--file", "FILE", false, "the range file that find reads", R"(The range file that
.B find
reads.
.BI \-f FILE
and
.BI \-\-file= FILE
work too.)",
     Naming::OneInput},
};

// The place of a record in a range file, from 1.
std::string RecordLine(const std::string& address, std::uint64_t record,
                       const rangefile::TStoredRange& range) {
    std::string line = address + ": record " + std::to_string(record) + ": ";
    rangefile::AppendRangeLine(line, range);
    return line;
}

// Reads the range file record by record, as dump does, in memory that does not depend on its
// size. The addresses are sorted once, so that each record finds those it holds by a binary
// search; the lines of a record are printed in the order the addresses were given.
int Find(const Arguments& args) {
    if (args.operands.empty())
        throw UsageError("missing address");
    // Each address with the place of its operand.
    std::vector<std::pair<std::uint32_t, std::size_t>> addresses;
    for (const std::string& operand : args.operands) {
        const auto address = rangefile::ParseAddress(operand);
        if (!address)
            throw UsageError("not an IPv4 address: '" + rangefile::ShownText(operand) + "'");
        addresses.emplace_back(*address, addresses.size());
    }
    std::sort(addresses.begin(), addresses.end());
    std::vector<bool> found(addresses.size());
    std::vector<std::size_t> held;
    RangeFileInput input(args.Value("--file").value_or(rangefile::RangeFileName), FlushOutput);
    for (std::uint64_t record = 1; const auto range = input.Next(); ++record) {
        held.clear();
        for (auto it = std::lower_bound(addresses.begin(), addresses.end(),
                                        std::pair{range->Start, std::size_t{0}});
             it != addresses.end() && it->first <= range->End; ++it)
            held.push_back(it->second);
        std::sort(held.begin(), held.end());
        for (const std::size_t i : held) {
            found[i] = true;
            Print(RecordLine(args.operands[i], record, *range));
        }
    }
    bool all = true;
    for (std::size_t i = 0; i < args.operands.size(); ++i) {
        if (!found[i])
            Print(args.operands[i] + ": not found\n");
        all = all && found[i];
    }
    return all ? ExitOk : ExitFailure;
}

} // namespace

extern const Command FindCommand{
    "find",
    Options,
    "ADDRESS...",
    AnyNumber,
    "print the records of a range file\n(default iprange.ipr) that hold each address",
    Find};

} // namespace vantrel::cli
