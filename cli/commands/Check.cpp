// check: reports every line of a list that build would refuse, and the values that are not
// stored as typed, without writing anything.
#include "Command.h"
#include "Input.h"
#include "Output.h"
#include "Report.h"
#include "rangefile/AddressText.h"

#include <array>
#include <cstdint>

namespace vantrel::cli {

namespace {

// Octets outside 0..255 and reversed ranges convert but are not stored as typed. The line's
// place is spelled out only for a warning: most lines have none.
int WarnAboutStorage(const std::string& input, std::size_t index,
                     const rangefile::TRangeEntry& entry) {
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
    const rangefile::TStoredRange stored = rangefile::StoredRange(entry);
    if (stored.Start > stored.End) {
        warn("start " + rangefile::FormatAddress(stored.Start) + " is above end " +
             rangefile::FormatAddress(stored.End));
    }
    return warnings;
}

int Check(const Arguments& args) {
    const std::string input = args.Operand();
    LineReader reader(input, FlushOutput);
    std::size_t lines = 0;
    std::size_t failed = 0;
    std::size_t warned = 0;
    for (; const auto line = reader.Next(); ++lines) {
        try {
            warned += WarnAboutStorage(input, lines, rangefile::ParseRangeLine(*line)) > 0;
        } catch (rangefile::EConvertError& error) {
            error.SetLineIndex(lines);
            Report(PlacedError(input, error));
            ++failed;
        }
    }
    Print(DisplayName(input) + ": " + std::to_string(lines) + " lines, " + std::to_string(failed) +
          " failed, " + std::to_string(warned) + " with warnings\n");
    return failed > 0 ? ExitFailure : ExitOk;
}

} // namespace

extern const Command CheckCommand{
    .name = "check",
    .operands = "[INPUT]",
    .operandNaming = Naming::Inputs,
    .defaultOperand = StdinName,
    .help = "report every line that fails, and warn about octets outside 0..255 and starts above "
            "their end",
    .run = Check,
};

} // namespace vantrel::cli
