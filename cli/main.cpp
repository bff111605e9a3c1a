// vantrel-cli: builds, checks and dumps range files from scripts and large lists, and imports
// lists in the common text forms.
#include "Input.h"
#include "Output.h"
#include "Platform.h"
#include "rangefile/RangeFile.h"
#include "rangefile/RangeImport.h"
#include "rangefile/RangeText.h"

#include <cstring>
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
using vantrel::cli::LineReader;
using vantrel::cli::Print;
using vantrel::cli::StdinName;

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

constexpr char Usage[] = "usage: vantrel-cli build [-o FILE] [INPUT]\n"
                         "       vantrel-cli check [INPUT]\n"
                         "       vantrel-cli dump [FILE]\n"
                         "       vantrel-cli import [--merge] [INPUT]\n";

constexpr char Help[] =
    "Builds the binary range file from IPv4 ranges, one a.b.c.d-e.f.g.h per line.\n"
    "\n"
    "commands:\n"
    "  build [-o FILE] [INPUT]  convert every line of INPUT, then write FILE\n"
    "                           (default iprange.ipr); nothing is written if a line fails\n"
    "  check [INPUT]            report every line that fails, and warn about octets\n"
    "                           outside 0..255 and starts above their end\n"
    "  dump [FILE]              print the ranges of a range file (default iprange.ipr)\n"
    "  import [--merge] [INPUT] print one a.b.c.d-e.f.g.h line per range of a list of\n"
    "                           addresses (a.b.c.d), ranges (A-B), CIDR blocks (A/N) and\n"
    "                           named ranges (NAME:A-B); \"#\" starts a comment\n"
    "\n"
    "INPUT is a text file, or standard input when absent or \"-\": UTF-8 (a byte order mark\n"
    "is skipped), or UTF-16 with its byte order mark. Lines end at CR LF, LF or CR, and\n"
    "may be 1048576 bytes long. Quoted input in messages shows control characters and\n"
    "invalid bytes escaped (\\r, \\x1B) and is cut after 64 bytes with \"...\".\n"
    "A closed standard output (\"| head\") ends a command quietly with status 1.\n"
    "options:\n"
    "  -o, --output FILE        the range file that build writes\n"
    "      --merge              import: print the shortest sorted list of the same addresses\n"
    "  -h, --help               show this help\n"
    "      --version            show the version\n"
    "exit status: 0 success, 1 failure, 2 wrong usage\n";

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

// The conversion's message with the failing text as a terminal may show it.
std::string ShownConvertError(const EConvertError& error) {
    return ConvertErrorMessage(ShownText(error.Text()));
}

// Standard output is written out at the end, so a command's status counts its last lines.
int FinishOutput(int status) {
    FlushOutput();
    return status;
}

struct Arguments {
    std::optional<std::string> output;
    bool merge = false;
    std::vector<std::string> operands;
};

Arguments ParseArguments(std::span<char* const> args, bool takesOutput, bool takesMerge) {
    Arguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            parsed.operands.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (takesOutput && (arg == "-o" || arg == "--output")) {
            if (i + 1 == args.size())
                throw UsageError{"option '" + ShownText(arg) + "' needs a file name"};
            parsed.output = args[++i];
        } else if (takesOutput && arg.starts_with("--output=")) {
            parsed.output = std::string(arg.substr(9));
        } else if (takesOutput && arg.starts_with("-o") && !arg.starts_with("--")) {
            parsed.output = std::string(arg.substr(2));
        } else if (takesMerge && arg == "--merge") {
            parsed.merge = true;
        } else {
            throw UsageError{"unknown option '" + ShownText(arg) + "'"};
        }
    }
    if (parsed.operands.size() > 1)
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
        Report(output, error.Message());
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

// Checks the header before anything else and prints each range as it is read, so memory does
// not grow with the file. A damaged record ends the output after the ranges before it.
int Dump(const Arguments&, const std::string& file) {
    InputFile input(file);
    std::optional<TRangeFileReader> reader;
    std::string line;
    try {
        reader.emplace(
            [&input](std::span<std::uint8_t> buffer) {
                return input.Read({reinterpret_cast<char*>(buffer.data()), buffer.size()});
            },
            input.RegularFileSize());
        while (const auto range = reader->Next()) {
            line.clear();
            AppendRangeLine(line, *range);
            Print(line);
        }
    } catch (const ERangeFileFormatError& error) {
        FlushOutput();
        Report(DisplayName(file), error.Message());
        return ExitFailure;
    }
    return FinishOutput(ExitOk);
}

// Without --merge each range is printed as soon as its line is read: the input flushes the
// output before it waits for more. With --merge only the 8 bytes of each range are kept until
// the merge. Bad lines are reported and skipped.
int Import(const Arguments& args, const std::string& input) {
    LineReader reader(input);
    std::vector<TStoredRange> ranges;
    std::string out;
    const auto print = [&out](const TStoredRange& range) {
        out.clear();
        AppendRangeLine(out, range);
        Print(out);
    };
    bool failed = false;
    for (std::size_t index = 0; const auto line = reader.Next(); ++index) {
        const TImportedLine imported = ImportRangeLine(*line);
        switch (imported.Kind) {
        case TImportKind::Blank:
            break;
        case TImportKind::Range:
            if (args.merge)
                ranges.push_back(imported.Range);
            else
                print(imported.Range);
            break;
        case TImportKind::NotARange:
            Report(LinePlace(input, index),
                   "not an IPv4 address, range or CIDR block: '" + ShownText(*line) + "'");
            failed = true;
            break;
        case TImportKind::StartAboveEnd:
            Report(LinePlace(input, index), "start above end: '" + ShownText(*line) + "'");
            failed = true;
            break;
        }
    }
    MergeRanges(ranges);
    for (const auto& range : ranges)
        print(range);
    return FinishOutput(failed ? ExitFailure : ExitOk);
}

struct Command {
    std::string_view name;
    bool takesOutput;
    bool takesMerge;
    const char* defaultOperand;
    // Reading the operand may throw std::system_error, reported with the operand's name, or
    // rangefile::ETextError, reported with the line's place when it has one.
    int (*run)(const Arguments&, const std::string& operand);
};

constexpr Command Commands[] = {
    {"build", true, false, StdinName, Build},
    {"check", false, false, StdinName, Check},
    {"dump", false, false, RangeFileName, Dump},
    {"import", false, true, StdinName, Import},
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
        // The output's name is the next argument, whatever it looks like.
        if (arg == "-o" || arg == "--output") {
            ++i;
        } else if (arg == "-h" || arg == "--help" || vantrel::cli::IsSystemHelpSwitch(arg)) {
            Print(Usage);
            Print(Help);
            return FinishOutput(ExitOk);
        } else if (arg == "--version") {
            Print("vantrel-cli " VANTREL_VERSION "\n");
            return FinishOutput(ExitOk);
        }
    }
    for (const Command& candidate : Commands) {
        if (candidate.name != command)
            continue;
        const Arguments parsed = ParseArguments(rest, candidate.takesOutput, candidate.takesMerge);
        const std::string operand =
            parsed.operands.empty() ? candidate.defaultOperand : parsed.operands.front();
        try {
            return candidate.run(parsed, operand);
        } catch (const std::system_error& error) {
            Report(DisplayName(operand), error.code().message());
            return ExitFailure;
        } catch (const ETextError& error) {
            const auto line = error.LineNumber();
            Report(line ? LinePlace(operand, *line - 1) : DisplayName(operand), error.Message());
            return ExitFailure;
        }
    }
    throw UsageError{"unknown command '" + ShownText(command) + "'"};
}

} // namespace

int main(int argc, char** argv) {
    const vantrel::cli::Process process(argc, argv);
    try {
        return Run(process.Arguments());
    } catch (const UsageError& error) {
        vantrel::cli::PrintError("vantrel-cli: " + error.message + "\n" + Usage);
        return ExitUsage;
    } catch (const vantrel::cli::OutputError& error) {
        if (!error.Closed())
            Report("<stdout>", std::strerror(error.Error()));
        return ExitFailure;
    } catch (const std::bad_alloc&) {
        // Nothing more is allocated on the way out.
        vantrel::cli::PrintError("vantrel-cli: out of memory\n");
        return ExitFailure;
    }
}
