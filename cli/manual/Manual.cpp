// vantrel-cli-manual TEMPLATE OUTPUT: writes the manual page of vantrel-cli from its template,
// with the synopsis, each command's heading and the options made from the commands' option
// tables, so that the page says what the program parses. Run at build time.
//
// The template's lines "@SYNOPSIS@", "@OPTIONS@" and "@COMMAND name@" are replaced; every other
// line is copied as it is. A command without its "@COMMAND name@" section or its help, and an
// option without its help or its manual text, fail the build: the page and --help would lack
// them.
#include "Command.h"
#include "CommandLine.h"
#include "Report.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vantrel::cli;

// An option name for roff: "\-" keeps each "-" the ASCII minus that a shell takes, where a bare
// "-" may print as a hyphen that can't be searched for or copied.
std::string Roff(std::string_view text) {
    std::string roff;
    for (const char c : text) {
        if (c == '-')
            roff += '\\';
        roff += c;
    }
    return roff;
}

// Operands as the usage writes them, "[INPUT]...", "[FILE]" or "ADDRESS...", in roff's fonts:
// the brackets and dots upright, the names in italics.
void WriteOperands(std::ostream& page, std::string_view operands) {
    if (operands.starts_with('[')) {
        const auto close = operands.find(']');
        page << ".RI \\%[ " << operands.substr(1, close - 1) << " ]" << operands.substr(close + 1)
             << "\n";
        return;
    }
    const auto end = operands.find('.');
    if (end == std::string_view::npos)
        page << ".I \\%" << operands << "\n";
    else
        page << ".IR \\%" << operands.substr(0, end) << " " << operands.substr(end) << "\n";
}

// The name that the synopsis gives an option: the short one where there is one.
std::string_view SynopsisName(const Option& option) {
    return option.shortName.empty() ? option.longName : option.shortName;
}

// The synopsis. "\%" at the start of each option's and operand's word keeps it from being
// hyphenated at a line's end ("[--re-" then "place]"), which would leave a name that can't be
// copied.
std::string Synopsis() {
    std::ostringstream page;
    for (const Command* command : Commands()) {
        page << ".B " << ProgramName << " " << command->name << "\n";
        for (const Option* option : command->options) {
            if (option->required) {
                page << ".B \\%" << Roff(SynopsisName(*option)) << "\n";
                if (option->TakesValue())
                    page << ".I " << option->valueName << "\n";
                continue;
            }
            page << ".RB \\%[ " << Roff(SynopsisName(*option));
            if (option->TakesValue())
                page << "\n.IR " << option->valueName;
            page << " ]" << (option->repeats ? "..." : "") << "\n";
        }
        if (!command->operands.empty())
            WriteOperands(page, command->operands);
        page << ".br\n";
    }
    const auto general = GeneralOptions();
    for (const Option* option : general) {
        page << ".B " << ProgramName;
        if (option->shortName.empty())
            page << " " << Roff(option->longName) << "\n";
        else
            page << "\n.BR " << Roff(option->shortName) << " | " << Roff(option->longName) << "\n";
        if (option != general.back())
            page << ".br\n";
    }
    return page.str();
}

// "\fBbuild\fR [\fB\-o\fR \fIFILE\fR] [\fIINPUT\fR]": a command's heading in COMMANDS.
std::string CommandHeading(std::string_view name) {
    for (const Command* command : Commands()) {
        if (command->name != name)
            continue;
        std::ostringstream heading;
        heading << ".TP\n\\fB" << name << "\\fR";
        for (const Option* option : command->options) {
            heading << (option->required ? " " : " [") << "\\fB" << Roff(SynopsisName(*option))
                    << "\\fR";
            if (option->TakesValue())
                heading << " \\fI" << option->valueName << "\\fR";
            heading << (option->required ? "" : "]") << (option->repeats ? "..." : "");
        }
        const std::string_view operands = command->operands;
        if (operands.starts_with('[')) {
            const auto close = operands.find(']');
            heading << " [\\fI" << operands.substr(1, close - 1) << "\\fR]"
                    << operands.substr(close + 1);
        } else if (!operands.empty()) {
            const auto end = std::min(operands.find('.'), operands.size());
            heading << " \\fI" << operands.substr(0, end) << "\\fR" << operands.substr(end);
        }
        heading << "\n";
        return heading.str();
    }
    throw std::runtime_error("the template names no command '" + std::string(name) + "'");
}

std::string OptionEntry(const Option& option) {
    std::ostringstream entry;
    const auto name = [&](std::string_view spelling) {
        entry << "\\fB" << Roff(spelling) << "\\fR";
        if (option.TakesValue())
            entry << " \\fI" << option.valueName << "\\fR";
    };
    entry << ".TP\n";
    if (!option.shortName.empty()) {
        name(option.shortName);
        entry << ", ";
    }
    name(option.longName);
    entry << "\n" << option.manual << "\n";
    return entry.str();
}

// Throws when a command or an option lacks a text that the help or the page shows, or when the
// template has no section for a command.
void CheckTexts(const std::vector<std::string>& sections) {
    for (const Command* command : Commands()) {
        if (command->help.empty())
            throw std::runtime_error("the command '" + std::string(command->name) +
                                     "' has no help");
        if (std::ranges::find(sections, command->name) == sections.end())
            throw std::runtime_error("the template has no section \"@COMMAND " +
                                     std::string(command->name) + "@\"");
    }
    for (const Option* option : DescribedOptions()) {
        if (option->help.empty())
            throw std::runtime_error("the option '" + std::string(option->longName) +
                                     "' has no help");
        if (option->manual.empty())
            throw std::runtime_error("the option '" + std::string(option->longName) +
                                     "' has no manual text");
    }
}

std::string Options() {
    std::string page;
    for (const Option* option : DescribedOptions())
        page += OptionEntry(*option);
    return page;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vantrel-cli-manual TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "vantrel-cli-manual: can't read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream page;
    try {
        std::vector<std::string> sections;
        for (std::string line; std::getline(in, line);) {
            if (line == "@SYNOPSIS@") {
                page << Synopsis();
            } else if (line == "@OPTIONS@") {
                page << Options();
            } else if (line.starts_with("@COMMAND ") && line.ends_with('@')) {
                sections.push_back(line.substr(9, line.size() - 10));
                page << CommandHeading(sections.back());
            } else {
                page << line << "\n";
            }
        }
        CheckTexts(sections);
    } catch (const std::runtime_error& error) {
        std::cerr << "vantrel-cli-manual: " << error.what() << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << page.str();
    if (!out.flush()) {
        std::cerr << "vantrel-cli-manual: can't write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
