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
#include <optional>
#include <span>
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
     "find: a list of addresses, one per line\n(\"-\" reads standard input); may be "
     "repeated;\na bad line is reported and skipped",
     R"(A list of addresses to look up, one per line, read as it arrives: each address is
answered as soon as its line has been read, so
.B find
can stand at the end of a pipe that stays open.
.B \-
is standard input, which can't also be the range file.
Blank lines and
.B #
comments are skipped, and spaces and tabs around an address are ignored.
A line that is no address, is longer than the limit or holds a NUL byte is reported with its
place, and the next line is still read: junk never ends a list that stays open.
IPv6 addresses, ranges and blocks are skipped and counted, and an IPv4-mapped address
.RB ( ::ffff:a.b.c.d )
is looked up as its IPv4 address.
May be given more than once; the lists are read in turn, after the addresses given as operands.)",
     Naming::Inputs},
};

// Prints the answer to an address: each record that holds it, in the file's order, or the
// address's "not found" line.
class Answers {
public:
    void Answer(std::string_view text, std::span<const rangefile::TIndexedRange> records) {
        if (records.empty()) {
            all_ = false;
            line_.assign(text).append(": not found\n");
            Print(line_);
            return;
        }
        for (const rangefile::TIndexedRange& record : records) {
            line_.assign(text).append(": record ").append(std::to_string(record.Record));
            line_.append(": ");
            rangefile::AppendRangeLine(line_, record.Range);
            Print(line_);
        }
    }

    bool AllFound() const { return all_; }

private:
    std::string line_;
    bool all_ = true;
};

// Passes each record of the range file to take, numbered from 1, as dump reads them. The numbers
// are kept in 32 bits, as the index keeps them.
template <typename Take>
void ReadRecords(const std::string& file, RangeFileInput& input, Take take) {
    for (std::uint64_t record = 1; const auto range = input.Next(); ++record) {
        if (record > rangefile::TRangeIndex::MostRecords)
            throw CommandError(DisplayName(file),
                               "more than " + std::to_string(rangefile::TRangeIndex::MostRecords) +
                                   " records");
        take(rangefile::TIndexedRange{*range, static_cast<std::uint32_t>(record)});
    }
}

// The range file in memory as an index, about 12 bytes a record.
void ReadIndex(const std::string& file, rangefile::TRangeIndex& index) {
    RangeFileInput input(file);
    if (const auto size = input.RegularFileSize(); size && *size >= rangefile::RangeFileHeaderSize)
        index.Reserve((*size - rangefile::RangeFileHeaderSize) / rangefile::RangeRecordSize);
    ReadRecords(file, input,
                [&](const rangefile::TIndexedRange& record) { index.Add(record.Range); });
    index.Build();
}

// Answers the operands in one pass over the range file, in memory that grows with the records
// that hold an operand and not with the file: the addresses are sorted once, so that each record
// learns by a binary search whether it holds one. Such a record is kept once, however many
// operands it holds, in an index of its own, which answers each operand at the end, in the
// operands' order and with the file's order and numbers. The answers wait for the file's end, so
// that a damaged file prints no answer on either path.
void AnswerInOnePass(const std::string& file, const std::vector<std::string>& operands,
                     const std::vector<std::uint32_t>& addresses, Answers& answers) {
    std::vector<std::uint32_t> sorted = addresses;
    std::sort(sorted.begin(), sorted.end());
    rangefile::TRangeIndex index;
    // The number in the file of each record in the index, in the order of both.
    std::vector<std::uint32_t> numbers;
    RangeFileInput input(file);
    ReadRecords(file, input, [&](const rangefile::TIndexedRange& record) {
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), record.Range.Start);
        if (it != sorted.end() && *it <= record.Range.End) {
            index.Add(record.Range);
            numbers.push_back(record.Record);
        }
    });
    index.Build();
    std::vector<rangefile::TIndexedRange> found;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        index.Find(addresses[i], found);
        for (rangefile::TIndexedRange& record : found)
            record.Record = numbers[record.Record - 1];
        answers.Answer(operands[i], found);
    }
}

// Answers the addresses of a list as their lines arrive: what was printed goes out before each
// read that may wait. A line that is no address, even one past the limit or holding a NUL byte,
// is reported and the next is read, so that a list that stays open (a log followed as it grows)
// is never ended by junk. False when a line was no address.
template <typename Answer> bool AnswerList(const std::string& list, const Answer& answer) {
    LineReader lines(list, FlushOutput);
    bool good = true;
    std::uint64_t ipv6 = 0;
    for (std::size_t index = 0;; ++index) {
        std::optional<std::string_view> line;
        try {
            line = lines.Next();
        } catch (const BadLineError& error) {
            Report(error.Place(), error.Message());
            good = false;
            lines.SkipLine();
            continue;
        }
        if (!line)
            break;
        const rangefile::TAddressLine parsed = rangefile::ParseAddressLine(*line);
        switch (parsed.Kind) {
        case TAddressLineKind::Blank:
            break;
        case TAddressLineKind::Address:
            answer(parsed.Text, parsed.Address);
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

// Addresses given as operands alone are answered in one pass over the range file. With lists,
// whose addresses may be any number, the range file is read whole into an index before any
// address is answered; then each address costs a lookup. Operands are answered first, then the
// lists in turn.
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
    Answers answers;
    if (lists.empty()) {
        AnswerInOnePass(file, args.operands, addresses, answers);
        return answers.AllFound() ? ExitOk : ExitFailure;
    }
    rangefile::TRangeIndex index;
    ReadIndex(file, index);
    std::vector<rangefile::TIndexedRange> found;
    const auto answer = [&](std::string_view text, std::uint32_t address) {
        index.Find(address, found);
        answers.Answer(text, found);
    };
    for (std::size_t i = 0; i < addresses.size(); ++i)
        answer(args.operands[i], addresses[i]);
    bool good = true;
    for (const std::string& list : lists)
        good &= AnswerList(list, answer);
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
