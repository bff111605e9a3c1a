// build: converts every line of a list and writes the range file, as the window's button does.
#include "Command.h"
#include "Input.h"
#include "Report.h"
#include "rangefile/RangeFile.h"

namespace vantrel::cli {

namespace {

constexpr Option Options[] = {
    {"-o", "--output", "FILE", false, "the range file that build writes (\"-\" is a file\nnamed -)",
     R"(The range file that
.B build
writes.
.BI \-o FILE
and
.BI \-\-output= FILE
work too.
The argument after
.B \-o
is the file's name whatever it looks like:
.B build \-o \-h list.txt
writes the file
.BR \-h ,
and
.B build \-o \- list.txt
a file named
.BR \- ,
not standard output.
An empty name is a usage error.)"},
};

// Streams the records to a new file beside the output, which takes the output's place only
// once every line has converted and every record is on disk.
int Build(const Arguments& args) {
    const std::string input = args.Operand(StdinName);
    const std::string output = args.Value("--output").value_or(rangefile::RangeFileName);
    rangefile::RemoveUnfinishedSaveOnSignals();
    LineReader reader(input);
    try {
        rangefile::TRangeFileWriter writer(output);
        while (const auto line = reader.Next())
            writer.AddLine(*line);
        // The window writes the same six bytes for an empty edit area, but from a script an
        // empty input is more likely a mistake.
        if (writer.Count() == 0)
            Report(DisplayName(input), "warning: no lines; the file holds no ranges");
        writer.Commit();
    } catch (const rangefile::EConvertError& error) {
        throw CommandError(LinePlace(input, error.LineIndex().value_or(0)),
                           ShownConvertError(error));
    } catch (const rangefile::EInOutError& error) {
        throw CommandError(DisplayName(output), error.Message());
    }
    return ExitOk;
}

} // namespace

extern const Command BuildCommand{
    "build",
    Options,
    "[INPUT]",
    1,
    "convert every line of INPUT, then write FILE\n(default iprange.ipr); nothing is written if "
    "a\nline fails",
    Build,
    Naming::Inputs};

} // namespace vantrel::cli
