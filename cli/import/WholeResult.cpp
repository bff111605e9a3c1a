// The whole-or-nothing rule for results made from lists, and their save as a range file.
#include "import/WholeResult.h"

#include "Report.h"

namespace vantrel::cli {

std::string NothingDone(const std::optional<std::string>& output) {
    return output ? DisplayName(*output) + " is kept" : "no ranges printed";
}

void RequireWholeInputs(const InputsRead& read, const std::optional<std::string>& output) {
    if (read.failed)
        throw CommandError({}, "an input failed: " + NothingDone(output));
}

void RequireRangesToSave(std::uint64_t ranges, bool allowEmpty, const std::string& place,
                         std::string_view nothing, const std::string& output) {
    if (ranges == 0 && !allowEmpty)
        throw CommandError(place, std::string(nothing) + "; " + NothingDone(output) +
                                      " (--allow-empty writes an empty list)");
}

// The signals are taken over before the new file exists, as build does.
RangeFileResult::RangeFileResult(const std::string& output) : output_(output) {
    rangefile::RemoveUnfinishedSaveOnSignals();
    try {
        writer_.emplace(output);
    } catch (const rangefile::EInOutError& error) {
        throw CommandError(DisplayName(output), error.Message());
    }
}

void RangeFileResult::Add(const rangefile::TStoredRange& range) {
    try {
        writer_->Add(range);
    } catch (const rangefile::EInOutError& error) {
        throw SaveError(DisplayName(output_), error.Message());
    }
}

void RangeFileResult::Save(const InputsRead& read, bool allowEmpty) {
    RequireWholeInputs(read, output_);
    RequireRangesToSave(writer_->Count(), allowEmpty, {}, "no ranges", output_);
    try {
        writer_->Commit();
    } catch (const rangefile::EInOutError& error) {
        throw CommandError(DisplayName(output_), error.Message());
    }
}

} // namespace vantrel::cli
