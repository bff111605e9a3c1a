// The error family of the commands, and the places and texts that their messages show.
#include "Report.h"

#include "Input.h"
#include "Output.h"
#include "rangefile/ByteStream.h"
#include "rangefile/RangeList.h"
#include "rangefile/ShownText.h"

#include <cerrno>
#include <utility>

namespace vantrel::cli {

// Builds the commands' errors and message lines: a CommandError keeps a place and a message and
// joins them into the text that what() returns, and Report puts the program's name in front before
// printing. DisplayName, LinePlace and OffsetPlace spell out places, and PlacedError picks one of
// them by the dynamic type of a core library exception.
CommandError::CommandError(std::string place, std::string message)
    : place_(std::move(place)), message_(std::move(message)),
      text_(place_.empty() ? message_ : place_ + ": " + message_) {}

// A delegating constructor can take no other member initializers, so the code is set in the body.
CommandError::CommandError(std::string place, std::error_code code)
    : CommandError(std::move(place), code.message()) {
    code_ = code;
}

// Closed() compares against broken_pipe, which matches only because the errno is kept in the
// generic category.
OutputError::OutputError(int error)
    : CommandError("<stdout>", std::error_code(error, std::generic_category())) {}

bool OutputError::Closed() const noexcept {
    return Code() == std::errc::broken_pipe;
}

// An empty place leaves out its separator: "vantrel-cli: MESSAGE".
void Report(const std::string& place, std::string_view message) {
    std::string line(ProgramName);
    line.append(": ");
    if (!place.empty())
        line.append(place).append(": ");
    PrintError(line.append(message).append("\n"));
}

void Report(const CommandError& error) {
    Report(error.Place(), error.Message());
}

std::string DisplayName(const std::string& name) {
    // An empty name is quoted so that the message still shows where the name goes.
    if (name.empty())
        return "''";
    return name == StdinName ? "<stdin>" : rangefile::ShownName(name);
}

// The index counts from 0 and the shown number from 1, so index 4 reads "INPUT:5".
std::string LinePlace(const std::string& input, std::size_t index) {
    return DisplayName(input) + ":" + std::to_string(index + 1);
}

std::string OffsetPlace(const std::string& input, bool decompressed) {
    return DisplayName(input) + (decompressed ? ": decompressed" : "");
}

CommandError PlacedError(const std::string& input, const rangefile::Exception& error,
                         bool decompressed) {
    if (const auto* convert = dynamic_cast<const rangefile::EConvertError*>(&error))
        return CommandError(LinePlace(input, convert->LineIndex().value_or(0)),
                            rangefile::ConvertErrorMessage(rangefile::ShownText(convert->Text())));
    if (const auto* text = dynamic_cast<const rangefile::ETextError*>(&error)) {
        // A NUL byte's offset lies in the decompressed bytes, as other damage does.
        const auto line = text->LineNumber();
        std::string place = line ? LinePlace(input, *line - 1) : DisplayName(input);
        if (decompressed && text->Offset())
            place += ": decompressed";
        return CommandError(std::move(place), error.Message());
    }
    // Tested before EFormatError: damage to the gzip data is placed at the input and never marked
    // decompressed.
    if (dynamic_cast<const rangefile::EGzipFormatError*>(&error))
        return CommandError(DisplayName(input), error.Message());
    if (dynamic_cast<const rangefile::EFormatError*>(&error))
        return CommandError(OffsetPlace(input, decompressed), error.Message());
    return CommandError(DisplayName(input), error.Message());
}

std::string IPv6Skipped(std::uint64_t entries) {
    // Singular only for exactly 1; 0 and 2 read "entries".
    return std::to_string(entries) + (entries == 1 ? " IPv6 entry" : " IPv6 entries") +
           " skipped (the range file holds IPv4 only)";
}

} // namespace vantrel::cli
