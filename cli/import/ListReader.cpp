// The forms of a list, each read as a stream, and the reports of their damage.
#include "import/ListReader.h"

#include "BatchConverter.h"
#include "Input.h"
#include "Output.h"
#include "Report.h"
#include "import/RangeStore.h"
#include "import/WholeResult.h"
#include "rangefile/RangeImport.h"
#include "rangefile/RangeList.h"
#include "rangefile/RangeSet.h"
#include "rangefile/ShownText.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel::cli {

namespace {

using namespace rangefile;

// What one input gave.
struct ListOutcome {
    std::size_t ranges = 0;
    std::size_t allowEntries = 0;
    std::size_t ipv6Entries = 0;
    bool damaged = false;
    // A range file without records: an empty list, said so, and not a failure.
    bool emptyRangeFile = false;
};

void ReportBadLine(const std::string& input, std::size_t index, TImportKind kind,
                   std::string_view line) {
    // Built by appending: GCC 12 at -O3 warns wrongly (-Wrestrict) about "'" + std::string.
    std::string shown(1, '\'');
    shown.append(ShownText(line)).append(1, '\'');
    switch (kind) {
    case TImportKind::StartAboveEnd:
        Report(LinePlace(input, index), "start above end: " + shown);
        break;
    case TImportKind::BadNetmask:
        Report(LinePlace(input, index), "not a contiguous netmask (ones, then zeros): " + shown);
        break;
    default:
        Report(LinePlace(input, index), "not an IPv4 address, range or CIDR block: " + shown);
    }
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The name of a line that ImportRangeLine took for a range: the NAME of "NAME:A-B", where the
// range is what follows the last ":", or the DESCRIPTION of a DAT line "A-B,LEVEL,DESCRIPTION";
// empty for the other forms. Everything from a "#" on is a comment, as there.
std::string_view ImportedLineName(std::string_view line) {
    line = line.substr(0, line.find('#'));
    if (const auto colon = line.rfind(':'); colon != std::string_view::npos) {
        const std::string_view range = line.substr(colon + 1);
        if (range.find(',') == std::string_view::npos &&
            ImportRangeLine(range).Kind == TImportKind::Range)
            return Trimmed(line.substr(0, colon));
    }
    const auto comma = line.find(',');
    if (comma == std::string_view::npos)
        return {};
    const auto second = line.find(',', comma + 1);
    return second == std::string_view::npos ? std::string_view() : Trimmed(line.substr(second + 1));
}

// Hands on what a block of lines gave, each bad line reported in its place among the ranges, so
// that printed ranges and reports keep the lines' order.
void TakeBlock(const std::string& input, std::size_t firstIndex, const TImportedBlock& block,
               const RangeTarget& target, ListOutcome& outcome) {
    const std::span<const TStoredRange> ranges = block.Ranges;
    std::size_t handed = 0;
    for (const TBlockProblem& problem : block.Problems) {
        if (problem.RangesBefore > handed) {
            target.keep(ranges.subspan(handed, problem.RangesBefore - handed));
            handed = problem.RangesBefore;
        }
        ReportBadLine(input, firstIndex + problem.Index, problem.Kind, problem.Line);
        outcome.damaged = true;
    }
    if (handed < ranges.size())
        target.keep(ranges.subspan(handed));
    outcome.ranges += block.RangeLines;
    outcome.allowEntries += block.AllowEntries;
    outcome.ipv6Entries += block.IPv6Entries;
}

// Without a merge, each block of lines that has arrived is converted and printed at once; with
// one, the lines go to worker threads.
void ReadTextList(const std::string& input, TByteStream& data, const RangeTarget& target,
                  const NamedRangeTaker& named, ListOutcome& outcome) {
    TTextReader reader(data);
    const auto allowEntries =
        target.allowEntriesAreRanges ? TAllowEntries::AreRanges : TAllowEntries::AreSkipped;
    if (named) {
        std::vector<std::string_view> lines;
        for (std::size_t index = 0; const auto text = reader.NextBlock(); index += lines.size()) {
            SplitLines(*text, lines);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const TImportedLine line = ImportRangeLine(lines[i]);
                switch (line.Kind) {
                case TImportKind::Blank:
                    break;
                case TImportKind::Range:
                    named(line.Range, ImportedLineName(lines[i]));
                    ++outcome.ranges;
                    break;
                case TImportKind::Allow:
                    ++outcome.allowEntries;
                    break;
                case TImportKind::IPv6:
                    ++outcome.ipv6Entries;
                    break;
                default:
                    ReportBadLine(input, index + i, line.Kind, lines[i]);
                    outcome.damaged = true;
                }
            }
        }
        return;
    }
    if (!target.merged) {
        TImportedBlock block;
        for (std::size_t index = 0; const auto text = reader.NextBlock(); index += block.Lines) {
            ImportRangeBlock(*text, block, allowEntries, TJoinRanges::Never);
            TakeBlock(input, index, block, target, outcome);
        }
        return;
    }
    BatchConverter<TImportedBlock> lines(
        [allowEntries](std::string_view text, TImportedBlock& block) {
            ImportRangeBlock(text, block, allowEntries);
        },
        [&](std::size_t firstIndex, const TImportedBlock& batch) {
            TakeBlock(input, firstIndex, batch, target, outcome);
        });
    lines.AddAllTaking([&reader] { return reader.NextBlock(); },
                       [&reader](std::vector<char>& room) { reader.ExchangeText(room); });
}

void ReadP2bList(const std::string& input, TByteStream& data, bool decompressed,
                 const RangeTarget& target, const NamedRangeTaker& named, ListOutcome& outcome) {
    TP2bReader reader(data, static_cast<bool>(named));
    while (const auto record = reader.Next()) {
        if (record->Problem) {
            Report(OffsetPlace(input, decompressed),
                   "offset " + std::to_string(record->Offset) + ": " + *record->Problem);
            outcome.damaged = true;
        } else {
            if (named)
                named(record->Range, record->Name);
            else
                target.keep({&record->Range, 1});
            ++outcome.ranges;
        }
    }
}

// A range file is read as dump reads it, its ranges handed on a batch at a time, and before each
// read, which may wait: from a pipe that stays open, what has come is printed. Its size is not
// given to the reader even when it is known, so that damage at the end (a cut record, a count
// byte that does not fit) is found after the ranges before it, which still count. A record whose
// start is above its end can't count and is skipped, as in a P2B list.
void ReadRangeFileList(const std::string& input, TByteStream& data, bool decompressed,
                       const RangeTarget& target, const NamedRangeTaker& named,
                       ListOutcome& outcome) {
    constexpr std::size_t Batch = 4096;
    std::vector<TStoredRange> batch;
    batch.reserve(Batch);
    const auto handOn = [&] {
        if (named) {
            for (const TStoredRange& range : batch)
                named(range, {});
        } else {
            target.keep(batch);
        }
        outcome.ranges += batch.size();
        batch.clear();
    };
    TRangeFileReader reader(
        [&](std::span<char> buffer) {
            handOn();
            return data.Read(buffer);
        },
        {});
    std::uint64_t records = 0;
    try {
        for (; const auto range = reader.Next(); ++records) {
            if (range->Start > range->End) {
                handOn();
                Report(OffsetPlace(input, decompressed),
                       "offset " + std::to_string(RangeFileHeaderSize + records * RangeRecordSize) +
                           ": start above end");
                outcome.damaged = true;
                continue;
            }
            batch.push_back(*range);
            if (batch.size() == Batch)
                handOn();
        }
    } catch (...) {
        handOn();
        throw;
    }
    handOn();
    if (records == 0) {
        Report(DisplayName(input), "empty range file: an empty list");
        outcome.emptyRangeFile = true;
    }
}

// The data of a list, after any decompression: a range file, P2B or text. Damage that stops the
// reading is reported here, and the input counts as damaged.
void ReadListData(const std::string& input, TByteStream& data, bool decompressed,
                  const RangeTarget& target, const NamedRangeTaker& named, ListOutcome& outcome) {
    try {
        if (IsRangeFile(data))
            ReadRangeFileList(input, data, decompressed, target, named, outcome);
        else if (RecognizeList(data.Peek(ListMagicSize)) == TListFormat::P2b)
            ReadP2bList(input, data, decompressed, target, named, outcome);
        else
            ReadTextList(input, data, target, named, outcome);
    } catch (const EFormatError& error) {
        Report(PlacedError(input, error, decompressed));
        outcome.damaged = true;
    } catch (const ETextError& error) {
        Report(PlacedError(input, error, decompressed));
        outcome.damaged = true;
    }
}

} // namespace

ListRead ReadList(const std::string& input, const RangeTarget& target,
                  const NamedRangeTaker& named) {
    ListOutcome outcome;
    try {
        InputFile file(input, FlushOutput);
        TByteStream raw([&file](std::span<char> buffer) { return file.Read(buffer); });
        if (RecognizeList(raw.Peek(ListMagicSize)) == TListFormat::Gzip) {
            TGzipReader gzip(raw);
            TByteStream data([&gzip](std::span<char> buffer) { return gzip.Read(buffer); });
            ReadListData(input, data, true, target, named, outcome);
        } else {
            if (const auto size = file.RegularFileSize(); size && target.expect)
                target.expect(*size);
            ReadListData(input, raw, false, target, named, outcome);
        }
    } catch (const OutputError&) {
        throw;
    } catch (const SaveError&) {
        throw;
    } catch (const CommandError& error) {
        // The input could not be read: the other inputs still count.
        Report(error);
        return ListRead::Failed;
    }
    if (outcome.allowEntries > 0)
        Report(DisplayName(input),
               std::to_string(outcome.allowEntries) +
                   (outcome.allowEntries == 1 ? " allow entry" : " allow entries") +
                   " (DAT level above 127) skipped");
    if (outcome.ipv6Entries > 0)
        Report(DisplayName(input), IPv6Skipped(outcome.ipv6Entries));
    if (outcome.damaged)
        return ListRead::Failed;
    if (outcome.emptyRangeFile)
        return ListRead::Empty;
    if (outcome.ranges == 0 && outcome.allowEntries == 0) {
        Report(DisplayName(input), "no IPv4 ranges recognised");
        return ListRead::Failed;
    }
    return ListRead::Ok;
}

std::vector<rangefile::TStoredRange> ReadAllowLists(const std::vector<std::string>& except,
                                                    const std::optional<std::string>& output) {
    RangeStore allowed;
    bool failed = false;
    for (const std::string& list : except)
        failed |= ReadList(list, {[&allowed](std::span<const rangefile::TStoredRange> many) {
                                      allowed.AddMany(many);
                                  },
                                  {},
                                  true,
                                  true}) == ListRead::Failed;
    if (failed)
        throw CommandError({}, "allow-list not applied: " + NothingDone(output));
    rangefile::MergeRanges(allowed.Ranges());
    return std::move(allowed.Ranges());
}

} // namespace vantrel::cli
