// vantrel-cli: builds, checks and dumps range files from scripts and large lists, and imports
// lists in the common text forms.
#include "Input.h"
#include "Platform.h"
#include "rangefile/RangeFile.h"
#include "rangefile/RangeImport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using namespace rangefile;
using vantrel::cli::DisplayName;
using vantrel::cli::LineReader;
using vantrel::cli::ReadInput;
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
    "INPUT is a text file, or standard input when absent or \"-\".\n"
    "options:\n"
    "  -o, --output FILE        the range file that build writes\n"
    "      --merge              import: print the shortest sorted list of the same addresses\n"
    "  -h, --help               show this help\n"
    "      --version            show the version\n"
    "exit status: 0 success, 1 failure, 2 wrong usage\n";

struct UsageError {
    std::string message;
};

// Written whole, since a failing text may hold a NUL byte.
void Report(const std::string& where, std::string_view message) {
    const std::string line = "vantrel-cli: " + where + ": " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string LinePlace(const std::string& input, std::size_t index) {
    return DisplayName(input) + ":" + std::to_string(index + 1);
}

// Standard output is checked once at the end, so a full disk or a closed pipe is not a success.
int FinishOutput(int status) {
    if (std::fflush(stdout) != 0) {
        Report("<stdout>", std::strerror(errno));
        return ExitFailure;
    }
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
                throw UsageError{"option '" + std::string(arg) + "' needs a file name"};
            parsed.output = args[++i];
        } else if (takesOutput && arg.starts_with("--output=")) {
            parsed.output = std::string(arg.substr(9));
        } else if (takesOutput && arg.starts_with("-o") && !arg.starts_with("--")) {
            parsed.output = std::string(arg.substr(2));
        } else if (takesMerge && arg == "--merge") {
            parsed.merge = true;
        } else {
            throw UsageError{"unknown option '" + std::string(arg) + "'"};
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
        writer.Commit();
    } catch (const EConvertError& error) {
        Report(LinePlace(input, error.LineIndex().value_or(0)), error.Message());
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
            Report(LinePlace(input, lines), error.Message());
            ++failed;
        }
    }
    std::printf("%s: %zu lines, %zu failed, %zu with warnings\n", DisplayName(input).c_str(), lines,
                failed, warned);
    return FinishOutput(failed > 0 ? ExitFailure : ExitOk);
}

int Dump(const Arguments&, const std::string& file) {
    const std::string bytes = ReadInput(file);
    std::vector<TStoredRange> ranges;
    try {
        ranges =
            DecodeRangeFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    } catch (const ERangeFileFormatError& error) {
        Report(DisplayName(file), error.Message());
        return ExitFailure;
    }
    std::string out;
    for (const auto& range : ranges)
        AppendRangeLine(out, range);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return FinishOutput(ExitOk);
}

// Standard output takes the lines in chunks of this size, so printing costs no memory in
// proportion to the list.
constexpr std::size_t OutputChunk = 1 << 16;

// Writes out whole and empties it. A refused write is reported at once: the error flag it
// leaves would not make the final flush fail.
bool WriteOutput(std::string& out) {
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
        Report("<stdout>", std::strerror(errno));
        return false;
    }
    out.clear();
    return true;
}

// Without --merge each range is printed as soon as its line is read; with it, only the 8 bytes
// of each range are kept until the merge. Bad lines are reported and skipped.
int Import(const Arguments& args, const std::string& input) {
    LineReader reader(input);
    std::vector<TStoredRange> ranges;
    std::string out;
    // Room for the longest line past a chunk's worth, so the buffer is never reallocated.
    out.reserve(OutputChunk + 2 * sizeof "255.255.255.255");
    const auto print = [&out](const TStoredRange& range) {
        AppendRangeLine(out, range);
        return out.size() < OutputChunk || WriteOutput(out);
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
            else if (!print(imported.Range))
                return ExitFailure;
            break;
        case TImportKind::NotARange:
            Report(LinePlace(input, index),
                   "not an IPv4 address, range or CIDR block: '" + std::string(*line) + "'");
            failed = true;
            break;
        case TImportKind::StartAboveEnd:
            Report(LinePlace(input, index), "start above end: '" + std::string(*line) + "'");
            failed = true;
            break;
        }
    }
    MergeRanges(ranges);
    for (const auto& range : ranges) {
        if (!print(range))
            return ExitFailure;
    }
    if (!WriteOutput(out))
        return ExitFailure;
    return FinishOutput(failed ? ExitFailure : ExitOk);
}

struct Command {
    std::string_view name;
    bool takesOutput;
    bool takesMerge;
    const char* defaultOperand;
    // Reading the operand may throw std::system_error, reported with the operand's name.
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
    for (std::string_view arg : args) {
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            std::fputs(Help, stdout);
            return FinishOutput(ExitOk);
        }
        if (arg == "--version") {
            std::puts("vantrel-cli " VANTREL_VERSION);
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
        }
    }
    throw UsageError{"unknown command '" + std::string(command) + "'"};
}

} // namespace

int main(int argc, char** argv) {
    const vantrel::cli::Process process(argc, argv);
    try {
        return Run(process.Arguments());
    } catch (const UsageError& error) {
        std::fprintf(stderr, "vantrel-cli: %s\n%s", error.message.c_str(), Usage);
        return ExitUsage;
    }
}
