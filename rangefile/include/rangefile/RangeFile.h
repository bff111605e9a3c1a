// Writes a range list to the range file "iprange.ipr".
//
// Every line is converted before the file is touched, so a bad line never destroys the last
// good file. Once the file is created, each record goes to the file in one write call of its
// own; a failed write leaves what was stored before it.
#pragma once

#include "rangefile/RangeFormat.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rangefile {

// Relative on purpose: the file lands in the working directory.
inline constexpr char RangeFileName[] = "iprange.ipr";

// A failed file operation. ErrorCode() is the operating system's code in its Windows numbering
// (2 file not found, 3 path not found, 4 too many open files, 5 access denied), or 101 for a
// write that stored only part of its bytes.
class EInOutError : public Exception {
public:
    EInOutError(int errorCode, const std::string& message);
    explicit EInOutError(int errorCode);

    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

inline constexpr int DiskFullErrorCode = 101;

// The message that belongs to an error code: "File access denied", ..., "I/O error 42".
std::string InOutErrorMessage(int errorCode);

#ifndef _WIN32
// The error for a failed call that set errno. Errors with a Windows counterpart take its code
// and message; any other keeps its own number and reads "I/O error N".
EInOutError InOutErrorFromErrno(int error);
#endif

// Converts every line; a bad line throws its EConvertError with LineIndex() set.
std::vector<TStoredRange> ParseRangeList(std::span<const std::string_view> lines);

// Throws EConvertError (nothing written) or EInOutError (the file holds what was written).
// The path is UTF-8; on Windows a path that is not valid UTF-8 fails with 123, the system's
// code for a name it can't take.
void WriteRangeFile(std::span<const std::string_view> lines,
                    const std::string& path = RangeFileName);

// Writes ranges that are already converted, one per line of the list they came from. Throws
// EInOutError; the file then holds what was written.
void WriteRangeFile(std::span<const TStoredRange> ranges, const std::string& path = RangeFileName);

} // namespace rangefile
