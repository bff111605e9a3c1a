// What differs between the systems vantrel-cli runs on, kept out of the commands: how the
// process gets its arguments, how its standard streams carry bytes and text, and how files are
// opened.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// Made once at the start of main. On Windows it takes the command line in UTF-16, as typed,
// and puts the standard streams in binary mode: no CR LF translation, no Ctrl+Z end of input.
// Standard input typed at a console stays in text mode, where Ctrl+Z then Enter ends it.
class Process {
public:
    Process(int argc, char** argv);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The arguments after the program's name, in UTF-8.
    std::span<char* const> Arguments() const { return arguments_; }

private:
    std::vector<std::string> storage_;
    std::vector<char*> arguments_;
};

// Writes bytes to standard output or standard error, as fwrite does, and returns how many were
// written. On Windows, a stream that is a console takes them as text through WriteConsoleW, so
// that names in any script show as typed whatever the console's code page; UTF-8 that is not
// valid shows as U+FFFD there. Anywhere else the bytes go out unchanged.
std::size_t WriteOut(std::FILE* stream, std::string_view bytes);

// Whether an argument asks for help in the system's own way: "/?" on Windows.
bool IsSystemHelpSwitch(std::string_view argument);

// Opens a file named in UTF-8 for reading bytes; nullptr with errno set when it can't.
std::FILE* OpenForReading(const std::string& name);

} // namespace vantrel::cli
