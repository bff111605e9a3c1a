// dump: prints the ranges of a range file as the lines that build turns back into it.
#include "Command.h"
#include "Input.h"
#include "Output.h"
#include "Report.h"
#include "rangefile/RangeFile.h"

namespace vantrel::cli {

namespace {

// Checks the header before anything else and prints each range as it is read, so memory does
// not grow with the file. A damaged record ends the output after the ranges before it.
int Dump(const Arguments& args) {
    RangeFileInput input(args.Operand(rangefile::RangeFileName), FlushOutput);
    while (const auto range = input.Next())
        PrintRange(*range);
    return ExitOk;
}

} // namespace

extern const Command DumpCommand{
    "dump",
    {},
    "[FILE]",
    1,
    "print the ranges of a range file, plain or\ngzip-compressed (default iprange.ipr;\n\"-\" "
    "reads standard input)",
    Dump,
    Naming::Inputs};

} // namespace vantrel::cli
