// vantrel-cli: builds, checks and dumps range files from scripts and large lists.
#include "Input.h"
#include "Platform.h"
#include "rangefile/RangeFile.h"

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
                         "       vantrel-cli dump [FILE]\n";

constexpr char Help[] =
    "Builds the binary range file from IPv4 ranges, one a.b.c.d-e.f.g.h per line.\n"
    "\n"
    "commands:\n"
    "  build [-o FILE] [INPUT]  convert every line of INPUT, then write FILE\n"
    "                           (default iprange.ipr); nothing is written if a line fails\n"
    "  check [INPUT]            report every line that fails, and warn about octets\n"
    "                           outside 0..255 and starts above their end\n"
    "  dump [FILE]              print the ranges of a range file (default iprange.ipr)\n"
    "\n"
    "INPUT is a text file, or standard input when absent or \"-\".\n"
    "options:\n"
    "  -o, --output FILE        the range file that build writes\n"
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

std::string FormatAddress(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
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
    std::vector<std::string> operands;
};

Arguments ParseArguments(std::span<char* const> args, bool takesOutput) {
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
        } else {
            throw UsageError{"unknown option '" + std::string(arg) + "'"};
        }
    }
    if (parsed.operands.size() > 1)
        throw UsageError{"too many operands"};
    return parsed;
}

int Build(const Arguments& args, const std::string& input) {
    const std::string output = args.output.value_or(RangeFileName);
    const std::string text = ReadInput(input);
    try {
        WriteRangeFile(SplitLines(text), output);
    } catch (const EConvertError& error) {
        Report(LinePlace(input, error.LineIndex().value_or(0)), error.Message());
        return ExitFailure;
    } catch (const EInOutError& error) {
        Report(output, error.Message());
        return ExitFailure;
    }
    return ExitOk;
}

// Octets outside 0..255 and reversed ranges convert but are not stored as typed.
int WarnAboutStorage(const std::string& place, const TRangeEntry& entry) {
    int warnings = 0;
    const auto warnOctets = [&](const char* side, const std::array<std::int32_t, 4>& octets) {
        for (std::size_t i = 0; i < octets.size(); ++i) {
            if (octets[i] < 0 || octets[i] > 255) {
                Report(place, "warning: " + std::string(side) + " octet " + std::to_string(i + 1) +
                                  " is " + std::to_string(octets[i]) + ", stored as " +
                                  std::to_string(octets[i] & 0xFF));
                ++warnings;
            }
        }
    };
    warnOctets("start", entry.StartOctets);
    warnOctets("end", entry.EndOctets);
    const TStoredRange stored = StoredRange(entry);
    if (stored.Start > stored.End) {
        Report(place, "warning: start " + FormatAddress(stored.Start) + " is above end " +
                          FormatAddress(stored.End));
        ++warnings;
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
            warned += WarnAboutStorage(LinePlace(input, lines), ParseRangeLine(*line)) > 0;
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
        out += FormatAddress(range.Start) + "-" + FormatAddress(range.End) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return FinishOutput(ExitOk);
}

struct Command {
    std::string_view name;
    bool takesOutput;
    const char* defaultOperand;
    // Reading the operand may throw std::system_error, reported with the operand's name.
    int (*run)(const Arguments&, const std::string& operand);
};

constexpr Command Commands[] = {
    {"build", true, StdinName, Build},
    {"check", false, StdinName, Check},
    {"dump", false, RangeFileName, Dump},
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
        const Arguments parsed = ParseArguments(rest, candidate.takesOutput);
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
