// vantrel-cli: builds, checks and dumps range files from scripts and large lists, imports lists
// in the common forms, and finds the ranges of a range file that hold an address.
#include "Input.h"
#include "LineImport.h"
#include "Output.h"
#include "Platform.h"
#include "rangefile/ProgramStart.h"
#include "rangefile/RangeFile.h"
#include "rangefile/RangeImport.h"
#include "rangefile/RangeList.h"
#include "rangefile/RangeText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using namespace rangefile;
using vantrel::cli::DisplayName;
using vantrel::cli::FlushOutput;
using vantrel::cli::InputFile;
using vantrel::cli::LineImport;
using vantrel::cli::LineReader;
using vantrel::cli::Print;
using vantrel::cli::PrintRange;
using vantrel::cli::StdinName;

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

constexpr char Usage[] = "usage: vantrel-cli build [-o FILE] [INPUT]\n"
                         "       vantrel-cli check [INPUT]\n"
                         "       vantrel-cli dump [FILE]\n"
                         "       vantrel-cli import [--merge] [--except LIST]... [INPUT]...\n"
                         "       vantrel-cli find [-f FILE] ADDRESS...\n";

constexpr char Help[] =
    "Builds the binary range file from IPv4 ranges, one a.b.c.d-e.f.g.h per line.\n"
    "\n"
    "commands:\n"
    "  build [-o FILE] [INPUT]  convert every line of INPUT, then write FILE\n"
    "                           (default iprange.ipr); nothing is written if a\n"
    "                           line fails\n"
    "  check [INPUT]            report every line that fails, and warn about\n"
    "                           octets outside 0..255 and starts above their end\n"
    "  dump [FILE]              print the ranges of a range file\n"
    "                           (default iprange.ipr; \"-\" reads standard input)\n"
    "  import [--merge] [--except LIST]... [INPUT]...\n"
    "                           print one a.b.c.d-e.f.g.h line per range of lists\n"
    "                           of addresses (a.b.c.d), ranges (A-B), CIDR blocks\n"
    "                           (A/N, or A/M with a netmask M), named ranges\n"
    "                           (NAME:A-B) and DAT lines\n"
    "                           (A - B , LEVEL , DESCRIPTION); \"#\" starts a\n"
    "                           comment. Binary P2B lists and gzip-compressed\n"
    "                           lists are read too; every input is recognised by\n"
    "                           its content\n"
    "  find [-f FILE] ADDRESS...\n"
    "                           print the records of a range file\n"
    "                           (default iprange.ipr) that hold each address\n"
    "\n"
    "INPUT is a file, or standard input when absent or \"-\". Text is UTF-8 (a byte\n"
    "order mark is skipped), or UTF-16 with its byte order mark. Lines end at\n"
    "CR LF, LF or CR, and may be 1048576 bytes long, counted in UTF-8. Quoted input\n"
    "in messages shows control characters and invalid bytes escaped (\\r, \\x1B,\n"
    "\\\\ for a backslash) and is cut after 64 bytes with \"\\...\".\n"
    "A closed standard output or error (\"| head\", \"2>&1 | head\") ends a command\n"
    "quietly with status 1.\n"
    "options:\n"
    "  -o, --output FILE        the range file that build writes (\"-\" is a file\n"
    "                           named -)\n"
    "      --merge              import: print the shortest sorted list of the same\n"
    "                           addresses\n"
    "      --except LIST        import: leave out the addresses of LIST, and merge\n"
    "  -f, --file FILE          the range file that find reads\n"
    "  -h, --help               show this help\n"
    "      --version            show the version\n"
    "exit status: 0 success, 1 failure (for find: an address not found),\n"
    "             2 wrong usage\n";

struct UsageError {
    std::string message;
};

// Names of places and texts from an input reach here escaped (DisplayName, ShownText), so no
// message can act on the terminal.
void Report(const std::string& where, std::string_view message) {
    vantrel::cli::PrintError("vantrel-cli: " + where + ": " + std::string(message) + "\n");
}

std::string LinePlace(const std::string& input, std::size_t index) {
    return DisplayName(input) + ":" + std::to_string(index + 1);
}

// Where a text error lies: its line when one line is to blame, else the input.
std::string TextErrorPlace(const std::string& input, const ETextError& error) {
    const auto line = error.LineNumber();
    return line ? LinePlace(input, *line - 1) : DisplayName(input);
}

// The conversion's message with the failing text as a terminal may show it.
std::string ShownConvertError(const EConvertError& error) {
    return ConvertErrorMessage(ShownText(error.Text()));
}

// Standard output is written out at the end, so a command's status counts its last lines.
int FinishOutput(int status) {
    FlushOutput();
    return status;
}

// What a command accepts besides its operands.
enum Option : unsigned {
    OutputOption = 1,
    MergeOption = 2,
    ExceptOption = 4,
    FileOption = 8,
    // The operands name input files.
    InputOperands = 16,
};

struct Arguments {
    std::optional<std::string> output;
    std::optional<std::string> file;
    bool merge = false;
    std::vector<std::string> except;
    std::vector<std::string> operands;
};

// Takes the value of a short option ("-o FILE", "-oFILE") or a long one ("--output FILE",
// "--output=FILE") when arg is that option; the index moves past a value in the next argument.
// An empty name, which no file has, is refused before any input is read.
std::optional<std::string_view> TakeValue(std::span<char* const> args, std::size_t& i,
                                          std::string_view shortName, std::string_view longName) {
    const std::string_view arg = args[i];
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (arg == shortName || arg == longName) {
        if (i + 1 < args.size())
            value = args[++i];
    } else if (arg.starts_with(longName) && arg.size() > longName.size() &&
               arg[longName.size()] == '=') {
        name = longName;
        value = arg.substr(longName.size() + 1);
    } else if (!shortName.empty() && arg.starts_with(shortName) && !arg.starts_with("--")) {
        value = arg.substr(shortName.size());
    } else {
        return std::nullopt;
    }
    if (!value || value->empty())
        throw UsageError{"option '" + ShownText(name) + "' needs a file name"};
    return value;
}

Arguments ParseArguments(std::span<char* const> args, unsigned options, std::size_t maxOperands) {
    Arguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::optional<std::string_view> value;
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            if (options & InputOperands)
                std::ranges::move(vantrel::cli::InputNames(arg),
                                  std::back_inserter(parsed.operands));
            else
                parsed.operands.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if ((options & OutputOption) && (value = TakeValue(args, i, "-o", "--output"))) {
            parsed.output = std::string(*value);
        } else if ((options & FileOption) && (value = TakeValue(args, i, "-f", "--file"))) {
            auto names = vantrel::cli::InputNames(*value);
            if (names.size() > 1)
                throw UsageError{"'" + ShownText(*value) + "' names more than one file"};
            parsed.file = std::move(names.front());
        } else if ((options & ExceptOption) && (value = TakeValue(args, i, "", "--except"))) {
            std::ranges::move(vantrel::cli::InputNames(*value), std::back_inserter(parsed.except));
        } else if ((options & MergeOption) && arg == "--merge") {
            parsed.merge = true;
        } else {
            throw UsageError{"unknown option '" + ShownText(arg) + "'"};
        }
    }
    if (parsed.operands.size() > maxOperands)
        throw UsageError{"too many operands"};
    return parsed;
}

// Streams the records to a new file beside the output, which takes the output's place only
// once every line has converted and every record is on disk.
int Build(const Arguments& args, const std::string& input) {
    const std::string output = args.output.value_or(RangeFileName);
    RemoveUnfinishedSaveOnSignals();
    LineReader reader(input);
    try {
        TRangeFileWriter writer(output);
        while (const auto line = reader.Next())
            writer.AddLine(*line);
        // The window writes the same six bytes for an empty edit area, but from a script an
        // empty input is more likely a mistake.
        if (writer.Count() == 0)
            Report(DisplayName(input), "warning: no lines; the file holds no ranges");
        writer.Commit();
    } catch (const EConvertError& error) {
        Report(LinePlace(input, error.LineIndex().value_or(0)), ShownConvertError(error));
        return ExitFailure;
    } catch (const EInOutError& error) {
        Report(DisplayName(output), error.Message());
        return ExitFailure;
    }
    return ExitOk;
}

// Octets outside 0..255 and reversed ranges convert but are not stored as typed. The line's
// place is spelled out only for a warning: most lines have none.
int WarnAboutStorage(const std::string& input, std::size_t index, const TRangeEntry& entry) {
    int warnings = 0;
    const auto warn = [&](const std::string& message) {
        Report(LinePlace(input, index), "warning: " + message);
        ++warnings;
    };
    const auto warnOctets = [&](const char* side, const std::array<std::int32_t, 4>& octets) {
        for (std::size_t i = 0; i < octets.size(); ++i) {
            if (octets[i] < 0 || octets[i] > 255) {
                warn(std::string(side) + " octet " + std::to_string(i + 1) + " is " +
                     std::to_string(octets[i]) + ", stored as " + std::to_string(octets[i] & 0xFF));
            }
        }
    };
    warnOctets("start", entry.StartOctets);
    warnOctets("end", entry.EndOctets);
    const TStoredRange stored = StoredRange(entry);
    if (stored.Start > stored.End) {
        warn("start " + FormatAddress(stored.Start) + " is above end " + FormatAddress(stored.End));
    }
    return warnings;
}

int Check(const Arguments&, const std::string& input) {
    LineReader reader(input);
    std::size_t lines = 0;
    std::size_t failed = 0;
    std::size_t warned = 0;
    for (; const auto line = reader.Next(); ++lines) {
        try {
            warned += WarnAboutStorage(input, lines, ParseRangeLine(*line)) > 0;
        } catch (const EConvertError& error) {
            Report(LinePlace(input, lines), ShownConvertError(error));
            ++failed;
        }
    }
    Print(DisplayName(input) + ": " + std::to_string(lines) + " lines, " + std::to_string(failed) +
          " failed, " + std::to_string(warned) + " with warnings\n");
    return FinishOutput(failed > 0 ? ExitFailure : ExitOk);
}

// A range file read as a stream from an input; the constructor checks the header.
TRangeFileReader RangeFileReader(InputFile& input) {
    return TRangeFileReader(
        [&input](std::span<std::uint8_t> buffer) {
            return input.Read({reinterpret_cast<char*>(buffer.data()), buffer.size()});
        },
        input.RegularFileSize());
}

// Checks the header before anything else and prints each range as it is read, so memory does
// not grow with the file. A damaged record ends the output after the ranges before it.
int Dump(const Arguments&, const std::string& file) {
    InputFile input(file);
    try {
        TRangeFileReader reader = RangeFileReader(input);
        while (const auto range = reader.Next())
            PrintRange(*range);
    } catch (const ERangeFileFormatError& error) {
        FlushOutput();
        Report(DisplayName(file), error.Message());
        return ExitFailure;
    }
    return FinishOutput(ExitOk);
}

using RangeSink = std::function<void(const TStoredRange&)>;

// What one input gave.
struct ListOutcome {
    std::size_t ranges = 0;
    std::size_t allowEntries = 0;
    bool damaged = false;
};

using RangesSink = std::function<void(std::span<const TStoredRange>)>;

// Where the ranges of a list go.
struct RangeTarget {
    RangeSink keep;
    // Takes many ranges at once, in their order, each joined to the one before where it
    // continues it. Set when nothing is printed before the whole list is read: the list's
    // lines are then converted on other threads, in batches.
    RangesSink keepMany;
    // Told the size of a list that is read as it is stored (not compressed), before its ranges.
    std::function<void(std::uint64_t)> expect;
    // Set for allow-lists, which are always kept: every address they name is to be left out,
    // so a DAT allow entry counts as a range there, which a list to block skips.
    bool allowEntriesAreRanges = false;
};

void ReportBadLine(const std::string& input, std::size_t index, TImportKind kind,
                   std::string_view line) {
    // Built in place: GCC 12 warns wrongly (-Wrestrict) about "'" + text + "'" here.
    std::string shown = ShownText(line);
    shown.insert(shown.begin(), '\'');
    shown += '\'';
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

void ReadTextList(const std::string& input, TByteStream& data, const RangeTarget& target,
                  ListOutcome& outcome) {
    TTextReader reader([&data](std::span<char> buffer) { return data.Read(buffer); });
    if (!target.keepMany) {
        for (std::size_t index = 0; const auto line = reader.Next(); ++index) {
            const TImportedLine imported = ImportRangeLine(*line);
            if (imported.Kind == TImportKind::Range) {
                target.keep(imported.Range);
                ++outcome.ranges;
            } else if (imported.Kind == TImportKind::Allow) {
                ++outcome.allowEntries;
            } else if (imported.Kind != TImportKind::Blank) {
                ReportBadLine(input, index, imported.Kind, *line);
                outcome.damaged = true;
            }
        }
        return;
    }
    const auto allowEntries =
        target.allowEntriesAreRanges ? TAllowEntries::AreRanges : TAllowEntries::AreSkipped;
    LineImport lines(allowEntries, [&](std::size_t firstIndex, const TImportedBlock& batch) {
        for (const TBlockProblem& problem : batch.Problems)
            ReportBadLine(input, firstIndex + problem.Index, problem.Kind, problem.Line);
        outcome.damaged |= !batch.Problems.empty();
        if (!batch.Ranges.empty())
            target.keepMany(batch.Ranges);
        outcome.ranges += batch.RangeLines;
        outcome.allowEntries += batch.AllowEntries;
    });
    for (;;) {
        std::optional<std::string_view> block;
        try {
            block = reader.NextBlock();
        } catch (...) {
            // Whatever stops the reading (binary input, broken gzip data, a failed read), the
            // lines before it still count, and their problems come first.
            lines.Finish();
            throw;
        }
        if (!block)
            break;
        lines.Add(*block);
    }
    lines.Finish();
}

// Offsets in decompressed data are told apart from offsets in the input's own bytes.
std::string BinaryPlace(const std::string& input, bool decompressed) {
    return DisplayName(input) + (decompressed ? ": decompressed" : "");
}

void ReadP2bList(const std::string& input, TByteStream& data, bool decompressed,
                 const RangeTarget& target, ListOutcome& outcome) {
    TP2bReader reader(data);
    while (const auto record = reader.Next()) {
        if (record->Problem) {
            Report(BinaryPlace(input, decompressed),
                   "offset " + std::to_string(record->Offset) + ": " + *record->Problem);
            outcome.damaged = true;
        } else {
            target.keep(record->Range);
            ++outcome.ranges;
        }
    }
}

// The data of a list, after any decompression: P2B or text.
void ReadListData(const std::string& input, TByteStream& data, bool decompressed,
                  const RangeTarget& target, ListOutcome& outcome) {
    try {
        if (RecognizeList(data.Peek(ListMagicSize)) == TListFormat::P2b)
            ReadP2bList(input, data, decompressed, target, outcome);
        else
            ReadTextList(input, data, target, outcome);
    } catch (const EGzipFormatError& error) {
        Report(DisplayName(input), error.Message());
        outcome.damaged = true;
    } catch (const EListFormatError& error) {
        Report(BinaryPlace(input, decompressed), error.Message());
        outcome.damaged = true;
    } catch (const ETextError& error) {
        // The offset of a NUL in compressed text is one of the decompressed bytes, as for P2B
        // damage.
        Report(TextErrorPlace(input, error) +
                   (decompressed && error.Offset() ? ": decompressed" : ""),
               error.Message());
        outcome.damaged = true;
    }
}

// Reads one list, recognised by its content, and hands each of its ranges to keep. Damage is
// reported, and what was read before it still counts. False when the input was damaged, could
// not be read, or gave no range at all: a list in a form this program does not know is never
// taken for an empty one.
bool ReadList(const std::string& input, const RangeTarget& target) {
    ListOutcome outcome;
    try {
        InputFile file(input);
        TByteStream raw([&file](std::span<char> buffer) { return file.Read(buffer); });
        if (RecognizeList(raw.Peek(ListMagicSize)) == TListFormat::Gzip) {
            TGzipReader gzip(raw);
            TByteStream data([&gzip](std::span<char> buffer) { return gzip.Read(buffer); });
            ReadListData(input, data, true, target, outcome);
        } else {
            if (const auto size = file.RegularFileSize(); size && target.expect)
                target.expect(*size);
            ReadListData(input, raw, false, target, outcome);
        }
    } catch (const std::system_error& error) {
        Report(DisplayName(input), error.code().message());
        return false;
    }
    if (outcome.allowEntries > 0)
        Report(DisplayName(input),
               std::to_string(outcome.allowEntries) +
                   (outcome.allowEntries == 1 ? " allow entry" : " allow entries") +
                   " (DAT level above 127) skipped");
    if (outcome.ranges == 0 && outcome.allowEntries == 0 && !outcome.damaged) {
        Report(DisplayName(input), "no IPv4 ranges recognised");
        return false;
    }
    return !outcome.damaged;
}

// Keeps ranges for the merge, 8 bytes each. A range that continues the last one kept (as in a
// sorted list) joins it at once. The memory is made ready a slice at a time, ahead of the ranges
// that fill it, and only the ranges are copied when it grows: a list of millions of ranges then
// costs a system call per slice instead of a page fault per page.
class RangeStore {
public:
    void Add(const TStoredRange& range) {
        if (!ranges_.empty() && JoinRange(ranges_.back(), range))
            return;
        if (ranges_.size() == ready_)
            Prepare();
        ranges_.push_back(range);
    }

    void AddMany(std::span<const TStoredRange> ranges) {
        if (!ranges_.empty() && !ranges.empty() && JoinRange(ranges_.back(), ranges.front()))
            ranges = ranges.subspan(1);
        while (!ranges.empty()) {
            if (ranges_.size() == ready_)
                Prepare();
            const auto now = ranges.first(std::min(ranges.size(), ready_ - ranges_.size()));
            ranges_.insert(ranges_.end(), now.begin(), now.end());
            ranges = ranges.subspan(now.size());
        }
    }

    std::vector<TStoredRange>& Ranges() { return ranges_; }

    // Makes room, without touching it, for the ranges of lists of so many bytes, so that the
    // ranges need not be copied as the store grows. A line of text takes 8 bytes at least, a
    // P2B record 9; a compressed list may hold more, and the store then grows as it must.
    void Expect(std::uint64_t listBytes) {
        const auto count = std::min<std::uint64_t>(listBytes / 8, MostExpected);
        ranges_.reserve(ranges_.size() + static_cast<std::size_t>(count));
    }

private:
    // Room beyond this many ranges is made as they come, so that a huge list can't ask for
    // all of its room at once.
    static constexpr std::uint64_t MostExpected = std::uint64_t{1} << 24;

    static constexpr std::size_t Slice = std::size_t{1} << 15;

    static void Prefault(TStoredRange* from, std::size_t count) {
        vantrel::cli::PrefaultForWriting(from, count * sizeof(TStoredRange));
    }

    void Prepare() {
        if (ranges_.size() == ranges_.capacity()) {
            std::vector<TStoredRange> larger;
            larger.reserve(std::max(2 * ranges_.capacity(), Slice));
            Prefault(larger.data(), ranges_.size());
            larger.assign(ranges_.begin(), ranges_.end());
            ranges_.swap(larger);
        }
        ready_ = std::min(ranges_.capacity(), ranges_.size() + Slice);
        Prefault(ranges_.data() + ranges_.size(), ready_ - ranges_.size());
    }

    std::vector<TStoredRange> ranges_;
    std::size_t ready_ = 0;
};

// Without --merge or --except each range is printed as soon as it is read; with them, only the
// 8 bytes of each range are kept until the merge. Damage in an input is reported and the rest
// still counts; an allow-list that can't be applied stops the import before any range is printed,
// since printing the ranges without it would block the very addresses it was meant to leave out.
int Import(const Arguments& args) {
    std::vector<std::string> inputs = args.operands;
    if (inputs.empty())
        inputs.emplace_back(StdinName);
    if (std::count(inputs.begin(), inputs.end(), StdinName) +
            std::count(args.except.begin(), args.except.end(), StdinName) >
        1)
        throw UsageError{args.operands.empty()
                             ? "standard input ('-') given more than once: it is also the input "
                               "when no INPUT is named"
                             : "standard input ('-') given more than once"};

    RangeStore allowed;
    bool allowListFailed = false;
    for (const std::string& list : args.except)
        allowListFailed |= !ReadList(
            list, {[&allowed](const TStoredRange& range) { allowed.Add(range); },
                   [&allowed](std::span<const TStoredRange> many) { allowed.AddMany(many); },
                   {},
                   true});
    if (allowListFailed) {
        vantrel::cli::PrintError("vantrel-cli: allow-list not applied: no ranges printed\n");
        return ExitFailure;
    }
    MergeRanges(allowed.Ranges());

    const bool merge = args.merge || !args.except.empty();
    RangeStore ranges;
    std::uint64_t read = 0;
    const RangeTarget keep{[&ranges, &read](const TStoredRange& range) {
                               ++read;
                               ranges.Add(range);
                           },
                           [&ranges, &read](std::span<const TStoredRange> many) {
                               read += many.size();
                               ranges.AddMany(many);
                           },
                           [&ranges](std::uint64_t bytes) {
                               ranges.Expect(bytes);
                           }};
    const RangeTarget print{[&read](const TStoredRange& range) {
                                ++read;
                                PrintRange(range);
                            },
                            {},
                            {}};
    bool failed = false;
    for (const std::string& input : inputs)
        failed |= !ReadList(input, merge ? keep : print);
    MergeRanges(ranges.Ranges());
    std::uint64_t printed = merge ? 0 : read;
    SubtractRanges(ranges.Ranges(), allowed.Ranges(), [&printed](const TStoredRange& range) {
        ++printed;
        PrintRange(range);
    });
    // An input of allow entries only is a list that blocks nothing: no more use than one in
    // which nothing was recognised. An allow-list that removes every range is a result, but
    // an empty one is worth saying.
    if (read == 0 && !failed) {
        vantrel::cli::PrintError("vantrel-cli: no ranges: the inputs hold only allow entries\n");
        failed = true;
    } else if (printed == 0 && !failed) {
        vantrel::cli::PrintError("vantrel-cli: no ranges left after the allow-lists\n");
    }
    return FinishOutput(failed ? ExitFailure : ExitOk);
}

// The place of a record in a range file, from 1.
std::string RecordLine(const std::string& address, std::uint64_t record,
                       const TStoredRange& range) {
    std::string line = address + ": record " + std::to_string(record) + ": ";
    AppendRangeLine(line, range);
    return line;
}

// Reads the range file record by record, as dump does, in memory that does not depend on its
// size. The addresses are sorted once, so that each record finds those it holds by a binary
// search; the lines of a record are printed in the order the addresses were given.
int Find(const Arguments& args) {
    if (args.operands.empty())
        throw UsageError{"missing address"};
    // Each address with the place of its operand.
    std::vector<std::pair<std::uint32_t, std::size_t>> addresses;
    for (const std::string& operand : args.operands) {
        const auto address = ParseAddress(operand);
        if (!address)
            throw UsageError{"not an IPv4 address: '" + ShownText(operand) + "'"};
        addresses.emplace_back(*address, addresses.size());
    }
    std::sort(addresses.begin(), addresses.end());
    const std::string file = args.file.value_or(RangeFileName);
    std::vector<bool> found(addresses.size());
    std::vector<std::size_t> held;
    try {
        InputFile input(file);
        TRangeFileReader reader = RangeFileReader(input);
        for (std::uint64_t record = 1; const auto range = reader.Next(); ++record) {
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
    } catch (const std::system_error& error) {
        FlushOutput();
        Report(DisplayName(file), error.code().message());
        return ExitFailure;
    } catch (const ERangeFileFormatError& error) {
        FlushOutput();
        Report(DisplayName(file), error.Message());
        return ExitFailure;
    }
    bool all = true;
    for (std::size_t i = 0; i < args.operands.size(); ++i) {
        if (!found[i])
            Print(args.operands[i] + ": not found\n");
        all = all && found[i];
    }
    return FinishOutput(all ? ExitOk : ExitFailure);
}

struct Command {
    std::string_view name;
    unsigned options;
    std::size_t maxOperands;
    int (*run)(const Arguments&);
};

// Reading the single operand may throw std::system_error, reported with the operand's name, or
// rangefile::ETextError, reported with the line's place when it has one.
template <int (*Body)(const Arguments&, const std::string&), const char* DefaultOperand>
int WithOperand(const Arguments& args) {
    const std::string operand = args.operands.empty() ? DefaultOperand : args.operands.front();
    try {
        return Body(args, operand);
    } catch (const std::system_error& error) {
        Report(DisplayName(operand), error.code().message());
        return ExitFailure;
    } catch (const ETextError& error) {
        Report(TextErrorPlace(operand, error), error.Message());
        return ExitFailure;
    }
}

constexpr std::size_t AnyNumber = SIZE_MAX;

constexpr Command Commands[] = {
    {"build", OutputOption | InputOperands, 1, WithOperand<Build, StdinName>},
    {"check", InputOperands, 1, WithOperand<Check, StdinName>},
    {"dump", InputOperands, 1, WithOperand<Dump, RangeFileName>},
    {"import", MergeOption | ExceptOption | InputOperands, AnyNumber, Import},
    {"find", FileOption, AnyNumber, Find},
};

int Run(std::span<char* const> args) {
    if (args.empty())
        throw UsageError{"missing command"};
    const std::string_view command = args.front();
    const auto rest = args.subspan(1);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--")
            break;
        // An option's file name is the next argument, whatever it looks like.
        if (arg == "-o" || arg == "--output" || arg == "-f" || arg == "--file" ||
            arg == "--except") {
            ++i;
        } else if (arg == "-h" || arg == "--help" || vantrel::cli::IsSystemHelpSwitch(arg)) {
            Print(Usage);
            Print(Help);
            Print(vantrel::cli::SystemHelp());
            return FinishOutput(ExitOk);
        } else if (arg == "--version") {
            Print("vantrel-cli " VANTREL_VERSION "\n");
            return FinishOutput(ExitOk);
        }
    }
    for (const Command& candidate : Commands) {
        if (candidate.name != command)
            continue;
        return candidate.run(ParseArguments(rest, candidate.options, candidate.maxOperands));
    }
    throw UsageError{"unknown command '" + ShownText(command) + "'"};
}

} // namespace

int main(int argc, char** argv) {
    rangefile::PrepareProgram();
    const vantrel::cli::Process process(argc, argv);
    try {
        return Run(process.Arguments());
    } catch (const UsageError& error) {
        vantrel::cli::PrintLastError("vantrel-cli: " + error.message + "\n" + Usage);
        return ExitUsage;
    } catch (const vantrel::cli::OutputError& error) {
        if (!error.Closed())
            vantrel::cli::PrintLastError(
                "vantrel-cli: <stdout>: " + std::string(std::strerror(error.Error())) + "\n");
        return ExitFailure;
    } catch (const std::bad_alloc&) {
        // Nothing more is allocated on the way out.
        vantrel::cli::PrintLastError("vantrel-cli: out of memory\n");
        return ExitFailure;
    }
}
