// Saves a range list as the range file "iprange.ipr", as a whole or not at all.
//
// The records go, in blocks of many records, to a new file beside the target, which is flushed
// to disk and then put in the target's place in one step. Whatever fails or interrupts the save,
// the target is the previous file (or absent, if there was none), never a part of a list or a
// mix of two. A target that exists and is not a regular file (a device such as /dev/null or
// NUL, a FIFO), or a process's open file (/dev/stdout, /dev/fd/N), is written in place
// instead, as the only way to write it.
#pragma once

#include "rangefile/RangeFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rangefile {

// Relative on purpose: the file lands in the working directory.
inline constexpr char RangeFileName[] = "iprange.ipr";

// A failed file operation. ErrorCode() is in the Windows numbering on every system (2 file not
// found, 3 path not found, 4 too many open files, 5 access denied, 112 disk full, ...), or 101
// for a write that stored only part of its bytes.
class EInOutError : public Exception {
public:
    EInOutError(int errorCode, const std::string& message);
    explicit EInOutError(int errorCode);

    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

inline constexpr int DiskFullErrorCode = 101;

// Windows sets bit 29 in no code of its own; it marks the codes that an application defines.
// A POSIX error without a Windows counterpart gets this bit added to its errno value, so it can
// never pass for a Windows code that means something else.
inline constexpr int UnmappedErrnoBit = 1 << 29;

// The message that belongs to an error code: "File access denied", ..., "I/O error 112". A code
// with UnmappedErrnoBit also names the errno value and the system's reason, as in
// "I/O error 536870920 (errno 8: Exec format error)".
std::string InOutErrorMessage(int errorCode);

#ifndef _WIN32
// The error for a failed POSIX call that set errno: the code of its Windows counterpart, or
// UnmappedErrnoBit + error when there is none.
EInOutError InOutErrorFromErrno(int error);
#endif

class TSaveFile;

// One save of a range list, fed a line or a range at a time. The records go to the temporary
// file as they come, so memory does not grow with the list; only a target written in place (a
// device, a FIFO, a process's open file) holds every record until Commit(), where the header
// that counts them must come first. Nothing reaches the target before Commit(); a writer destroyed
// without a successful Commit() removes its temporary file and leaves the target as it was.
class TRangeFileWriter {
public:
    // Checks the target and creates the temporary file beside it (a symbolic link is followed:
    // the file it points to is replaced). The path is UTF-8. Throws EInOutError before anything
    // is written: an existing file that may not be written or a folder in its place gives 5, a
    // missing folder 3, and on Windows a name that is not valid UTF-8 123.
    explicit TRangeFileWriter(const std::string& path = RangeFileName);
    TRangeFileWriter(const TRangeFileWriter&) = delete;
    TRangeFileWriter& operator=(const TRangeFileWriter&) = delete;
    ~TRangeFileWriter();

    // Converts the next line and writes its record. A line that does not convert throws its
    // EConvertError with LineIndex() set to the line's index (from 0); the save is then over.
    void AddLine(std::string_view line);
    // Converts a text of whole lines, split as SplitLines (RangeText.h) splits it, and adds
    // their records in order, with no list of all its lines. A line that does not convert
    // throws as AddLine() does.
    void AddLines(std::string_view lines);
    // Adds the next record; the records reach the file a block at a time. Throws EInOutError
    // (101 for a write to the temporary file that stored only part of its bytes).
    void Add(const TStoredRange& range);
    // Adds records already in their stored form, in order: records encoded on other threads
    // are copied into the blocks at once. Throws as Add() does.
    void AddRecords(std::span<const TRangeRecord> records);

    // Writes the header, flushes the file to disk and puts it in the target's place, keeping
    // the previous file's permission bits. Throws EInOutError; the target is then untouched.
    void Commit();

    std::size_t Count() const noexcept { return count_; }

    // The bytes of one write call: a block of whole records, about 224 KiB.
    static constexpr std::size_t BlockSize = 16384 * RangeRecordSize;

private:
    // The block's room for the next record, after the block is written when it is full.
    std::span<std::uint8_t, RangeRecordSize> NextRecord();
    void Append(const TRangeFileHeader& header);
    void WriteBlock();

    std::unique_ptr<TSaveFile> file_;
    std::size_t count_ = 0;
    std::unique_ptr<std::uint8_t[]> block_;
    std::size_t blockUsed_ = 0;
    // Asked once: Add() runs for every record.
    bool inPlace_;
    // Targets written in place get their records at Commit(), after the header that counts them.
    std::vector<TStoredRange> heldBack_;
    // The lines of the piece of text that AddLines() converts, room used again.
    std::vector<std::string_view> lines_;
};

// A whole list through TRangeFileWriter. Throws EConvertError with LineIndex() set, or
// EInOutError; either way the target is untouched.
void WriteRangeFile(std::span<const std::string_view> lines,
                    const std::string& path = RangeFileName);

// A whole text, split into lines as SplitLines (RangeText.h) splits it, through
// TRangeFileWriter::AddLines. Throws as WriteRangeFile does.
void WriteRangeText(std::string_view text, const std::string& path = RangeFileName);

// For a command-line program, once before it saves: SIGINT, SIGTERM and SIGHUP (on Windows
// Ctrl+C, Ctrl+Break and the console's closing) remove the temporary file of a save in
// progress before they end the program as they would have. Other signals (SIGKILL can't be
// caught) leave the save's temporary file, named ".<target's name>.XXXXXX.tmp" beside the
// target, which no later save removes. Once a save has taken its target's place, those signals
// no longer end the program, so that its status says what happened: the list was saved.
void RemoveUnfinishedSaveOnSignals();

} // namespace rangefile
