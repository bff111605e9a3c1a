// dump: prints the ranges of a range file as the lines that build turns back into it.
#include "Command.h"
#include "Input.h"
#include "Output.h"
#include "Report.h"
#include "rangefile/AddressText.h"
#include "rangefile/RangeFile.h"

#include <array>
#include <cstddef>

namespace vantrel::cli {

namespace {

// Checks the header before anything else and prints the ranges as they are read, a buffer's
// worth at a time, so memory does not grow with the file. A damaged record ends the output after
// the ranges before it.
int Dump(const Arguments& args) {
    RangeFileInput input(args.Operand(), FlushOutput);
    constexpr std::size_t many = OutputRoomMost / rangefile::RangeLineRoom;
    std::array<rangefile::TStoredRange, many> ranges;
    while (const std::size_t count = input.NextMany(ranges)) {
        char* out = OutputRoom(count * rangefile::RangeLineRoom);
        for (std::size_t i = 0; i < count; ++i)
            out = rangefile::PutRangeLine(out, ranges[i]);
        PrintedTo(out);
    }
    return ExitOk;
}

} // namespace

extern const Command DumpCommand{
    .name = "dump",
    .operands = "[FILE]",
    .operandNaming = Naming::Inputs,
    .defaultOperand = rangefile::RangeFileName,
    .help = "print the ranges of a range file, plain or gzip-compressed (default iprange.ipr; "
            "\"-\" reads standard input)",
    .run = Dump,
};

} // namespace vantrel::cli
