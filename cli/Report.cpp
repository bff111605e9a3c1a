// The error family of the commands, and the places and texts that their messages show.
#include "Report.h"

#include "Input.h"
#include "Output.h"
#include "rangefile/ShownText.h"

#include <cerrno>
#include <utility>

namespace vantrel::cli {

CommandError::CommandError(std::string place, std::string message)
    : place_(std::move(place)), message_(std::move(message)),
      text_(place_.empty() ? message_ : place_ + ": " + message_) {}

CommandError::CommandError(std::string place, std::error_code code)
    : CommandError(std::move(place), code.message()) {
    code_ = code;
}

OutputError::OutputError(int error)
    : CommandError("<stdout>", std::error_code(error, std::generic_category())) {}

bool OutputError::Closed() const noexcept {
    return Code() == std::errc::broken_pipe;
}

void Report(const std::string& place, std::string_view message) {
    PrintError("vantrel-cli: " + place + ": " + std::string(message) + "\n");
}

std::string DisplayName(const std::string& name) {
    if (name.empty())
        return "''";
    return name == StdinName ? "<stdin>" : rangefile::ShownName(name);
}

std::string LinePlace(const std::string& input, std::size_t index) {
    return DisplayName(input) + ":" + std::to_string(index + 1);
}

std::string TextErrorPlace(const std::string& input, const rangefile::ETextError& error) {
    const auto line = error.LineNumber();
    return line ? LinePlace(input, *line - 1) : DisplayName(input);
}

std::string IPv6Skipped(std::uint64_t entries) {
    return std::to_string(entries) + (entries == 1 ? " IPv6 entry" : " IPv6 entries") +
           " skipped (the range file holds IPv4 only)";
}

std::string ShownConvertError(const rangefile::EConvertError& error) {
    return rangefile::ConvertErrorMessage(rangefile::ShownText(error.Text()));
}

} // namespace vantrel::cli
