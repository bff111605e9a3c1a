// build: converts every line of a list and writes the range file, as the window's button does.
#include "BatchConverter.h"
#include "Command.h"
#include "Input.h"
#include "Report.h"
#include "import/WholeResult.h"
#include "rangefile/RangeFile.h"
#include "rangefile/RangeText.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vantrel::cli {

namespace {

constexpr const Option* Options[] = {&OutputFileOption, &AllowEmptyOption};

// The records of a batch of lines, in their stored form, up to the first line that does not
// convert: the workers encode them, so that the reading thread only copies them out. Lines counts
// the lines taken, the one that failed included.
struct ConvertedLines {
    std::size_t Lines = 0;
    std::vector<rangefile::TRangeRecord> Records;
    // With its line's index in the batch.
    std::optional<rangefile::EConvertError> Failure;
};

// The lines are taken one by one, with no list of them: every batch in flight would hold one,
// and memory touched for the first time costs more than splitting.
void ConvertLines(std::string_view text, ConvertedLines& batch) {
    batch.Lines = 0;
    batch.Records.clear();
    batch.Failure.reset();
    while (!text.empty()) {
        const std::string_view line = rangefile::TakeLine(text);
        try {
            const rangefile::TStoredRange range = rangefile::ParseStoredRange(line);
            // Encoded where it is kept: a record handed back by value goes through the stack.
            rangefile::EncodeRangeRecord(range, batch.Records.emplace_back());
        } catch (rangefile::EConvertError& error) {
            error.SetLineIndex(batch.Lines++);
            batch.Failure = error;
            return;
        }
        ++batch.Lines;
    }
}

// A file's lines are converted on worker threads while it is read, which reading the file never
// waits for. Lines that come as they are typed or piped are converted one by one, so that a bad
// line ends the build when it arrives.
void AddLines(LineReader& reader, rangefile::TRangeFileWriter& writer) {
    if (!reader.RegularFileSize()) {
        while (const auto line = reader.Next())
            writer.AddLine(*line);
        return;
    }
    BatchConverter<ConvertedLines> lines(
        ConvertLines, [&writer](std::size_t firstIndex, const ConvertedLines& batch) {
            writer.AddRecords(batch.Records);
            if (batch.Failure) {
                rangefile::EConvertError error = *batch.Failure;
                error.SetLineIndex(firstIndex + error.LineIndex().value_or(0));
                throw error;
            }
        });
    lines.AddAllTaking([&reader] { return reader.NextBlock(); },
                       [&reader](std::vector<char>& room) { reader.ExchangeText(room); });
}

// Streams the records to a new file beside the output, which takes the output's place only
// once every line has converted and every record is on disk.
int Build(const Arguments& args) {
    const std::string input = args.Operand();
    const std::string output = args.Value(OutputFileOption).value_or(rangefile::RangeFileName);
    rangefile::RemoveUnfinishedSaveOnSignals();
    LineReader reader(input);
    try {
        rangefile::TRangeFileWriter writer(output);
        AddLines(reader, writer);
        // The window writes the six bytes of an empty list for an empty edit area, which its user
        // sees; from a script an empty input is more likely a failed download or a closed
        // standard input, and the list in use stays.
        RequireRangesToSave(writer.Count(), args.Has(AllowEmptyOption), DisplayName(input),
                            "no lines", output);
        writer.Commit();
    } catch (const rangefile::EConvertError& error) {
        throw PlacedError(input, error);
    } catch (const rangefile::EInOutError& error) {
        throw CommandError(DisplayName(output), error.Message());
    }
    return ExitOk;
}

} // namespace

extern const Command BuildCommand{
    .name = "build",
    .options = Options,
    .operands = "[INPUT]",
    .operandNaming = Naming::Inputs,
    .defaultOperand = StdinName,
    .help = "convert every line of INPUT, then write FILE (default iprange.ipr); nothing is "
            "written if a line fails, or if there is none",
    .run = Build,
};

} // namespace vantrel::cli
