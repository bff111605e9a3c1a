// What differs between the systems vantrel-cli runs on, kept out of the commands: how the
// process gets its arguments, how its standard streams carry bytes, and how files are opened.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace vantrel::cli {

// Made once at the start of main. On Windows it takes the command line in UTF-16, as typed,
// and puts the standard streams in binary mode: no CR LF translation, no Ctrl+Z end of input.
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

// Opens a file named in UTF-8 for reading bytes; nullptr with errno set when it can't.
std::FILE* OpenForReading(const std::string& name);

} // namespace vantrel::cli
