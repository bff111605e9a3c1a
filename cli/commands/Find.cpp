// find: prints the records of a range file that hold each of the addresses given, as operands
// or as lists of addresses read as they arrive.
#include "Command.h"
#include "Input.h"
#include "Output.h"
#include "Report.h"
#include "rangefile/AddressText.h"
#include "rangefile/RangeFile.h"
#include "rangefile/RangeImport.h"
#include "rangefile/RangeIndex.h"
#include "rangefile/ShownText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

namespace {

using rangefile::TAddressLineKind;

constexpr Option File{
    .shortName = "-f",
    .longName = "--file",
    .valueName = "FILE",
    .naming = Naming::OneInput,
    .help = "the range file to read (default iprange.ipr)",
    .manual = R"(The range file that
.B find
reads.
.BI \-f FILE
and
.BI \-\-file= FILE
work too.)",
};

constexpr Option Addresses{
    .shortName = "-a",
    .longName = "--addresses",
    .valueName = "FILE",
    .naming = Naming::Inputs,
    .repeats = true,
    .help = "a list of addresses, one per line (\"-\" reads standard input); a bad line is "
            "reported and skipped",
    .manual = R"(A list of addresses to look up, one per line, read as it arrives: each address is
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
};

constexpr Option Found{
    .longName = "--found",
    .help = "print only the addresses that some record holds, each line as it came",
    .manual = R"(Print only the addresses that some record holds, each as its line or operand came,
comment and blanks included, and nothing for the others: the lines of a log whose addresses a
range file blocks, say. The status is as without it.)",
};

constexpr const Option* Options[] = {&File, &Addresses, &Found};

// Prints the answer to an address: each record that holds it, in the file's order, or the
// address's "not found" line; with --found, only the line of an address that some record holds,
// as it came. The lines are made straight into standard output's block.
class Answers {
public:
    explicit Answers(bool foundOnly) : foundOnly_(foundOnly) {}

    void Answer(std::string_view text, std::span<const rangefile::TIndexedRange> records) {
        if (records.empty())
            all_ = false;
        if (foundOnly_) {
            if (!records.empty())
                PrintLine(text);
            return;
        }
        if (records.empty()) {
            char* out = Put(text, NotFound.size());
            std::memcpy(out, NotFound.data(), NotFound.size());
            PrintedTo(out + NotFound.size());
            return;
        }
        for (const rangefile::TIndexedRange& record : records) {
            char* out = Put(text, RecordRoom);
            std::memcpy(out, ": record ", 9);
            out = rangefile::PutDecimal(out + 9, record.Record);
            *out++ = ':';
            *out++ = ' ';
            PrintedTo(rangefile::PutRangeLine(out, record.Range));
        }
    }

    bool AllFound() const { return all_; }

private:
    static constexpr std::string_view NotFound = ": not found\n";
    // ": record N: " and a range's line.
    static constexpr std::size_t RecordRoom =
        11 + rangefile::DecimalRoom + rangefile::RangeLineRoom;

    // The text, with room for more after it.
    static char* Put(std::string_view text, std::size_t more) {
        if (text.size() + more > OutputRoomMost) {
            Print(text);
            text = {};
        }
        char* out = OutputRoom(text.size() + more);
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }

    static void PrintLine(std::string_view line) {
        char* out = Put(line, 1);
        *out++ = '\n';
        PrintedTo(out);
    }

    bool foundOnly_;
    bool all_ = true;
};

// The addresses of the lists, answered in batches through the index: each is looked up in a few
// cache lines, and the lookups of a batch overlap. Held answers are made before every read that
// may wait and before every message (HoldOutput), so a pipe that stays open is still answered
// line by line and the answers keep their places among the messages.
class BatchedAnswers {
public:
    BatchedAnswers(const rangefile::TRangeIndex& index, Answers& answers)
        : index_(index), answers_(answers) {
        HoldOutput([this] { Answer(); });
    }
    ~BatchedAnswers() { HoldOutput({}); }
    BatchedAnswers(const BatchedAnswers&) = delete;
    BatchedAnswers& operator=(const BatchedAnswers&) = delete;

    void Add(std::string_view text, std::uint32_t address) {
        addresses_.push_back(address);
        texts_.append(text);
        textEnds_.push_back(texts_.size());
        if (addresses_.size() == BatchAddresses || texts_.size() >= BatchBytes)
            Answer();
    }

    // Answers what is held; nothing when called again while it prints.
    void Answer() {
        if (answering_)
            return;
        answering_ = true;
        Answering done{answering_};
        index_.Find(addresses_, found_, firsts_);
        for (std::size_t i = 0, textStart = 0; i < addresses_.size(); ++i) {
            answers_.Answer(std::string_view(texts_).substr(textStart, textEnds_[i] - textStart),
                            std::span(found_).subspan(firsts_[i], firsts_[i + 1] - firsts_[i]));
            textStart = textEnds_[i];
        }
        addresses_.clear();
        texts_.clear();
        textEnds_.clear();
    }

private:
    // Ends the answering, however it ends.
    struct Answering {
        bool& flag;
        ~Answering() { flag = false; }
    };

    static constexpr std::size_t BatchAddresses = 1024;
    static constexpr std::size_t BatchBytes = std::size_t{1} << 16;

    const rangefile::TRangeIndex& index_;
    Answers& answers_;
    std::vector<std::uint32_t> addresses_;
    std::string texts_;
    std::vector<std::size_t> textEnds_;
    std::vector<rangefile::TIndexedRange> found_;
    std::vector<std::size_t> firsts_;
    bool answering_ = false;
};

// Record numbers are kept in 32 bits, as the index keeps them.
void CheckRecordNumber(const std::string& file, std::uint64_t record) {
    if (record > rangefile::TRangeIndex::MostRecords)
        throw CommandError(DisplayName(file),
                           "more than " + std::to_string(rangefile::TRangeIndex::MostRecords) +
                               " records");
}

// Passes each record of the range file to take, numbered from 1, as dump reads them.
template <typename Take>
void ReadRecords(const std::string& file, RangeFileInput& input, Take take) {
    for (std::uint64_t record = 1; const auto range = input.Next(); ++record) {
        CheckRecordNumber(file, record);
        take(rangefile::TIndexedRange{*range, static_cast<std::uint32_t>(record)});
    }
}

// The range file in memory as an index, about 13 bytes a record, read many records at a time.
void ReadIndex(const std::string& file, rangefile::TRangeIndex& index) {
    RangeFileInput input(file);
    if (const auto size = input.RegularFileSize(); size && *size >= rangefile::RangeFileHeaderSize)
        index.Reserve((*size - rangefile::RangeFileHeaderSize) / rangefile::RangeRecordSize);
    std::array<rangefile::TStoredRange, 4096> ranges;
    std::uint64_t records = 0;
    while (const std::size_t count = input.NextMany(ranges)) {
        records += count;
        CheckRecordNumber(file, records);
        for (std::size_t i = 0; i < count; ++i)
            index.Add(ranges[i]);
    }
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
            answer(*line, parsed.Text, parsed.Address);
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
    const std::vector<std::string>& lists = args.Values(Addresses);
    if (args.operands.empty() && lists.empty())
        throw UsageError("missing address");
    const std::string file = args.Value(File).value_or(rangefile::RangeFileName);
    std::vector<std::uint32_t> addresses;
    for (const std::string& operand : args.operands) {
        const auto address = rangefile::ParseAddress(operand);
        if (!address)
            throw UsageError("not an IPv4 address: '" + rangefile::ShownText(operand) + "'");
        addresses.push_back(*address);
    }
    const bool foundOnly = args.Has(Found);
    Answers answers(foundOnly);
    if (lists.empty()) {
        AnswerInOnePass(file, args.operands, addresses, answers);
        return answers.AllFound() ? ExitOk : ExitFailure;
    }
    rangefile::TRangeIndex index;
    ReadIndex(file, index);
    BatchedAnswers batched(index, answers);
    for (std::size_t i = 0; i < addresses.size(); ++i)
        batched.Add(args.operands[i], addresses[i]);
    bool good = true;
    try {
        for (const std::string& list : lists)
            good &= AnswerList(
                list, [&](std::string_view line, std::string_view text, std::uint32_t address) {
                    batched.Add(foundOnly ? line : text, address);
                });
    } catch (const OutputError&) {
        throw;
    } catch (const CommandError&) {
        // The addresses before the trouble are answered before it is told.
        batched.Answer();
        throw;
    }
    batched.Answer();
    return good && answers.AllFound() ? ExitOk : ExitFailure;
}

} // namespace

extern const Command FindCommand{
    .name = "find",
    .options = Options,
    .operands = "[ADDRESS]...",
    .maxOperands = AnyNumber,
    .help = "print the records of a range file (default iprange.ipr) that hold each address",
    .run = Find,
};

} // namespace vantrel::cli
