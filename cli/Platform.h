// What differs between the systems vantrel-cli runs on, kept out of the commands: how the
// process gets its arguments, how its standard streams carry bytes and text, how files are
// opened, read and written, how large blocks of memory are paged, and which processors it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantrel::cli {

// Made once at the start of main. A closed pipe on standard output shows as a failed write
// (EPIPE), on Linux too, where it would otherwise end the process by a signal. On Windows it takes
// the command line in UTF-16, as typed, and puts the standard streams in binary mode: no CR LF
// translation, no Ctrl+Z end of input.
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

// The input files that an operand or option value names. On Windows, where cmd.exe and
// PowerShell leave wildcards to the program, a * or ? in the name's last part matches the files of
// its folder, given sorted by name, whether the name was quoted or not (no file's name holds them);
// a name after \\?\ is taken as it is, and names that the system takes for devices are never
// matched. A pattern that matches nothing is given as it is, and opening it fails with ENOENT.
// Elsewhere the shell has expanded them: the name alone.
std::vector<std::string> InputNames(std::string_view argument);

// Why a name given for a file that a command reads, or writes (output), can't be used; empty
// when it can. On Windows a name that the system resolves to a device ("aux.txt" is the serial
// port \\.\AUX there) is refused, except the bare CON and NUL as an output, written in place.
// Standard input's "-" is no name of a file and never comes here. Elsewhere, empty.
std::string RefusedName(std::string_view name, bool output);

// Whether an argument asks for help in the system's own way: "/?" on Windows.
bool IsSystemHelpSwitch(std::string_view argument);

// The lines of the help that hold on this system only; empty where there are none. inputNames
// lists the operands and options that name input files, "operands INPUT; options --except",
// from the tables.
std::string SystemHelp(std::string_view inputNames);

// Makes the pages of a block of memory that is about to be written all at once, where the system
// can (Linux 5.14 on): a list of millions of ranges touches thousands of pages, and each first
// touch of a page costs a fault, which virtual machines make dear. Elsewhere, nothing.
void PrefaultForWriting(void* data, std::size_t size) noexcept;

// How many of the machine's processors this process may run on: those of its affinity mask
// (taskset, cpusets, start /affinity), where the system tells, else all of them. At least 1.
unsigned UsableProcessors() noexcept;

// Keeps a thread just started off the processor that its maker runs on, when the process has
// others. Two threads that hand blocks back and forth never sleep, so the system sees no reason
// to part them, and a new thread starts beside its maker: the two would take turns on one
// processor. Nothing on Windows.
void StartElsewhere(std::thread& thread) noexcept;

// Whether the process's memory is limited (ulimit -v, ulimit -d): each thread then takes a share
// of the limit for what it reserves (its stack, its own malloc arena) that the ranges may need.
bool MemoryLimited() noexcept;

// Opens a file named in UTF-8 for reading bytes; nullptr with errno set when it can't.
std::FILE* OpenForReading(const std::string& name);

// Reads what has arrived, up to buffer.size() bytes, without waiting for the buffer to fill, so
// a pipe that stays open hands on each line as it comes; 0 at the end. The stream's own buffer
// is never used. -1 with errno set on failure. On Windows, text typed at a console comes in
// UTF-8 whatever the console's code page, and a Ctrl+Z at the start or the end of a line ends
// it (after the text before it on that line).
std::ptrdiff_t ReadSome(std::FILE* stream, std::span<char> buffer);

// Discards what a terminal (on Windows a console) has taken in for the stream and nobody has
// read: for a command that ends before the end of its input, so that the rest of a paste never
// reaches the shell as commands. Nothing for any other stream.
void DropUnreadTerminalInput(std::FILE* stream) noexcept;

// The size of the stream's file when it is a regular file; nothing for pipes and devices.
std::optional<std::uint64_t> RegularFileSize(std::FILE* stream);

// Whether the stream is a regular file or a pipe: where the system copies what is written, so
// that writing can overlap with making the next bytes. Not for terminals, consoles and devices.
bool IsFileOrPipe(std::FILE* stream);

// Writes all of text to stdout or stderr past the C library's buffer; false with errno set when
// the system refuses a write. On Windows, a stream that is a console takes the text through
// WriteConsoleW, so that names in any script show as typed whatever the console's code page;
// UTF-8 that is not valid shows as U+FFFD there. Anywhere else the bytes go out unchanged.
bool WriteAll(std::FILE* stream, std::string_view text);

} // namespace vantrel::cli
