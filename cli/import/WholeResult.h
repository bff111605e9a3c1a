// What a result computed from lists as a whole may do when something went wrong on the way. A
// merge, a subtraction, what lists share, a count, or a list saved as a range file, made from
// part of an input is a different list that a pipe or a file would take for the whole: when an
// input failed, was damaged or held a bad line, nothing is printed or written, and a range file
// saved from a result is kept as it was. An empty result replaces a list only when asked for.
// Every command that prints or saves such a result (import, build) decides it here.
#pragma once

#include "Command.h"
#include "import/ListReader.h"
#include "rangefile/RangeFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cli {

// -o, of the commands that save a range file.
inline constexpr Option OutputFileOption{
    .shortName = "-o",
    .longName = "--output",
    .valueName = "FILE",
    .naming = Naming::Output,
    .help = "the file to write (build's default iprange.ipr), replaced only by a whole "
            "result (\"-\" is a file named -)",
    .manual = R"(The range file that
.B build
writes, and that
.B import
saves its result to instead of printing it, as
.B build
saves: in input order, or merged with
.BR \-\-merge ,
.B \-\-except
or
.BR \-\-common ;
and that
.B export
writes its script or list to, saved the same way.
.B import
and
.B export
replace the file only with a whole result: an input that can't be read, is damaged or cut
short, or holds a bad line, and a result without ranges (unless
.BR \-\-allow\-empty ),
end with status 1 and leave the file as it was.
.B \-\-cidr
and
.B \-\-count
can't go with it.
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
An empty name is a usage error.)",
};

// --allow-empty, of the commands that refuse an empty result.
inline constexpr Option AllowEmptyOption{
    .longName = "--allow-empty",
    .help = "write a list without ranges (import: with -o); without it FILE is kept",
    .manual = R"(For
.B build
and
.BR "import \-o" :
write the 6-byte range file of an empty list when there is no range to write.
Without it, an input without lines
.RB ( build )
or a result without ranges
.RB ( "import \-o" )
ends with status 1, and the file is kept as it was: an empty input is more often a failed
download or a closed standard input than an empty list.
For
.BR export ,
a result that holds no address (an empty set) is written only with it.)",
};

// What the inputs of a result gave, together.
struct InputsRead {
    std::uint64_t ranges = 0;
    bool failed = false;
    bool emptyList = false;

    void Take(ListRead outcome) {
        failed |= outcome == ListRead::Failed;
        emptyList |= outcome == ListRead::Empty;
    }
};

// What stays as it was when a result is refused: "FILE is kept" for a result saved to FILE,
// else "no ranges printed".
std::string NothingDone(const std::optional<std::string>& output);

// Throws CommandError ("an input failed: ...") when any input failed; the inputs' own reports
// have been made as they were read.
void RequireWholeInputs(const InputsRead& read, const std::optional<std::string>& output);

// Throws CommandError at place, "NOTHING; FILE is kept (--allow-empty writes an empty list)",
// when a list to be saved to output holds no range and an empty one was not asked for. nothing
// says what was missing: "no lines", "no ranges".
void RequireRangesToSave(std::uint64_t ranges, bool allowEmpty, const std::string& place,
                         std::string_view nothing, const std::string& output);

// A result saved as a range file, as build saves: into a new file beside the output, which
// replaces it only at Save(). Failures of the file are CommandErrors placed at the output;
// those of Add(), made while the inputs are read, are SaveErrors, which no input is blamed for.
// Destroyed without Save(), it leaves the output as it was; SIGINT, SIGTERM and SIGHUP remove the
// new file before they end the program (RemoveUnfinishedSaveOnSignals).
class RangeFileResult {
public:
    explicit RangeFileResult(const std::string& output);

    void Add(const rangefile::TStoredRange& range);
    std::uint64_t Count() const noexcept { return writer_->Count(); }

    // Saves the result only when every input was read whole and it holds a range (or an empty
    // list is allowed); else throws, and the output stays as it was.
    void Save(const InputsRead& read, bool allowEmpty);

private:
    std::string output_;
    // Always set once constructed.
    std::optional<rangefile::TRangeFileWriter> writer_;
};

} // namespace vantrel::cli
