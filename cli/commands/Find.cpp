// find: prints the records of a range file that hold each of the addresses given, as operands
// or as lists of addresses read as they arrive.
#include "Command.h"
#include "Input.h"
#include "Output.h"
#include "Report.h"
#include "rangefile/RangeFile.h"
#include "rangefile/RangeImport.h"
#include "rangefile/RangeIndex.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

namespace {

using rangefile::TAddressLineKind;

constexpr Option Options[] = {
    {"-f", "--file", "FILE", false, "the range file that find reads", R"(The range file that
.B find
reads.
.BI \-f FILE
and
.BI \-\-file= FILE
work too.)",
     Naming::OneInput},
    {"-a", "--addresses", "FILE", true,
     "find: a list of addresses, one per line\n(\"-\" reads standard input); may be repeated",
     R"(A list of addresses to look up, one per line, read as it arrives: each address is
answered as soon as its line has been read, so
.B find
can stand at the end of a pipe that stays open.
.B \-
is standard input, which can't also be the range file.
Blank lines and
.B #
comments are skipped, and spaces and tabs around an address are ignored.
A line that is no address is reported with its place and the others are still looked up;
IPv6 addresses are skipped and counted.
May be given more than once; the lists are read in turn, after the addresses given as operands.)",
     Naming::Inputs},
};

// Looks up the addresses with the index and prints the answers: each record that holds an
// address, or the address's "not found" line.
class Answers {
public:
    explicit Answers(const rangefile::TRangeIndex& index) : index_(index) {}

    void Answer(std::string_view text, std::uint32_t address) {
        index_.Find(address, found_);
        if (found_.empty()) {
            all_ = false;
            line_.assign(text).append(": not found\n");
            Print(line_);
            return;
        }
        for (const rangefile::TIndexedRange& record : found_) {
            line_.assign(text).append(": record ").append(std::to_string(record.Record));
            line_.append(": ");
            rangefile::AppendRangeLine(line_, record.Range);
            Print(line_);
        }
    }

    bool AllFound() const { return all_; }

private:
    const rangefile::TRangeIndex& index_;
    std::vector<rangefile::TIndexedRange> found_;
    std::string line_;
    bool all_ = true;
};

// The range file in memory as an index, read record by record, as dump does.
void ReadIndex(const std::string& file, rangefile::TRangeIndex& index) {
    RangeFileInput input(file);
    if (const auto size = input.RegularFileSize(); size && *size >= rangefile::RangeFileHeaderSize)
        index.Reserve((*size - rangefile::RangeFileHeaderSize) / rangefile::RangeRecordSize);
    for (std::uint64_t records = 1; const auto range = input.Next(); ++records) {
        if (records > rangefile::TRangeIndex::MostRecords)
            throw CommandError(DisplayName(file),
                               "more than " + std::to_string(rangefile::TRangeIndex::MostRecords) +
                                   " records");
        index.Add(*range);
    }
    index.Build();
}

// Answers the addresses of a list as their lines arrive: what was printed goes out before each
// read that may wait. False when a line was no address.
bool AnswerList(const std::string& list, Answers& answers) {
    LineReader lines(list, FlushOutput);
    bool good = true;
    std::uint64_t ipv6 = 0;
    for (std::size_t index = 0; const auto line = lines.Next(); ++index) {
        const rangefile::TAddressLine parsed = rangefile::ParseAddressLine(*line);
        switch (parsed.Kind) {
        case TAddressLineKind::Blank:
            break;
        case TAddressLineKind::Address:
            answers.Answer(parsed.Text, parsed.Address);
            break;
        case TAddressLineKind::IPv6:
            ++ipv6;
            break;
        case TAddressLineKind::NotAnAddress:
            Report(LinePlace(list, index),
                   "not an IPv4 address: '" + rangefile::ShownText(parsed.Text) + "'");
            good = false;
        }
    }
    if (ipv6 > 0)
        Report(DisplayName(list), IPv6Skipped(ipv6));
    return good;
}

// The range file is read whole before any address is answered, into about 12 bytes a record;
// then each address costs a lookup, whatever the number of addresses. Operands are answered
// first, then the lists in turn.
int Find(const Arguments& args) {
    const std::vector<std::string>& lists = args.Values("--addresses");
    if (args.operands.empty() && lists.empty())
        throw UsageError("missing address");
    const std::string file = args.Value("--file").value_or(rangefile::RangeFileName);
    if (std::count(lists.begin(), lists.end(), StdinName) + (file == StdinName ? 1 : 0) > 1)
        throw UsageError("standard input ('-') given more than once");
    std::vector<std::uint32_t> addresses;
    for (const std::string& operand : args.operands) {
        const auto address = rangefile::ParseAddress(operand);
        if (!address)
            throw UsageError("not an IPv4 address: '" + rangefile::ShownText(operand) + "'");
        addresses.push_back(*address);
    }
    rangefile::TRangeIndex index;
    ReadIndex(file, index);
    Answers answers(index);
    for (std::size_t i = 0; i < addresses.size(); ++i)
        answers.Answer(args.operands[i], addresses[i]);
    bool good = true;
    for (const std::string& list : lists)
        good &= AnswerList(list, answers);
    return good && answers.AllFound() ? ExitOk : ExitFailure;
}

} // namespace

extern const Command FindCommand{
    "find",
    Options,
    "[ADDRESS]...",
    AnyNumber,
    "print the records of a range file\n(default iprange.ipr) that hold each address",
    Find};

} // namespace vantrel::cli
