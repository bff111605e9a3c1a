// The range file writer and its thin layer over the operating system's file calls.
#include "rangefile/RangeFile.h"

#include <array>
#include <map>
#include <utility>

#ifdef _WIN32
#include "rangefile/Utf16.h"

#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace rangefile {

EInOutError::EInOutError(int errorCode, const std::string& message)
    : Exception(message), errorCode_(errorCode) {}

EInOutError::EInOutError(int errorCode) : EInOutError(errorCode, InOutErrorMessage(errorCode)) {}

namespace {

std::string UnlistedErrorMessage(int errorCode) {
    return "I/O error " + std::to_string(errorCode);
}

} // namespace

std::string InOutErrorMessage(int errorCode) {
    switch (errorCode) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case DiskFullErrorCode:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        return UnlistedErrorMessage(errorCode);
    }
}

namespace {

// An output file opened for one run: created or cut to zero length, read and write access,
// shared with other openers. The destructor closes a file that a failure left open.
class TOutputFile {
public:
    explicit TOutputFile(const std::string& path);
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;
    ~TOutputFile();

    template <std::size_t N> void Write(const std::array<std::uint8_t, N>& bytes) {
        Write(bytes.data(), N);
    }
    void Close();

private:
    void Write(const void* data, std::size_t size);

#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

#ifdef _WIN32

[[noreturn]] void FailWithLastError() {
    throw EInOutError(static_cast<int>(GetLastError()));
}

// The path is UTF-8 and goes to the wide call, so no code page can garble it. Bytes that are
// not UTF-8 name no Windows file: they fail as the system fails any name it can't take.
TOutputFile::TOutputFile(const std::string& path) {
    const auto widePath = Utf8ToUtf16(path);
    if (!widePath)
        throw EInOutError(ERROR_INVALID_NAME);
    handle_ = CreateFileW(widePath->c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
        FailWithLastError();
}

TOutputFile::~TOutputFile() {
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
}

void TOutputFile::Write(const void* data, std::size_t size) {
    DWORD written = 0;
    if (!WriteFile(handle_, data, static_cast<DWORD>(size), &written, nullptr))
        FailWithLastError();
    if (written != size)
        throw EInOutError(DiskFullErrorCode);
}

void TOutputFile::Close() {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (!CloseHandle(handle))
        FailWithLastError();
}

#else

[[noreturn]] void FailWithErrno() {
    throw InOutErrorFromErrno(errno);
}

TOutputFile::TOutputFile(const std::string& path) {
    do
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        FailWithErrno();
}

TOutputFile::~TOutputFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

void TOutputFile::Write(const void* data, std::size_t size) {
    ssize_t written;
    do
        written = ::write(fd_, data, size);
    while (written < 0 && errno == EINTR);
    if (written < 0)
        FailWithErrno();
    if (static_cast<std::size_t>(written) != size)
        throw EInOutError(DiskFullErrorCode);
}

void TOutputFile::Close() {
    // Linux releases the descriptor even when close reports EINTR, so it is never repeated:
    // a second close could hit a descriptor that another open has reused meanwhile.
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
        FailWithErrno();
}

#endif

} // namespace

#ifndef _WIN32
EInOutError InOutErrorFromErrno(int error) {
    static const std::map<int, int> windowsCodes = {
        {ENOENT, 3}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4},
        {EACCES, 5}, {EPERM, 5},   {EISDIR, 5},       {EROFS, 5},
    };
    if (const auto found = windowsCodes.find(error); found != windowsCodes.end())
        return EInOutError(found->second);
    return EInOutError(error, UnlistedErrorMessage(error));
}
#endif

std::vector<TStoredRange> ParseRangeList(std::span<const std::string_view> lines) {
    std::vector<TStoredRange> ranges;
    ranges.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        try {
            ranges.push_back(ParseStoredRange(lines[i]));
        } catch (EConvertError& error) {
            error.SetLineIndex(i);
            throw;
        }
    }
    return ranges;
}

void WriteRangeFile(std::span<const std::string_view> lines, const std::string& path) {
    WriteRangeFile(ParseRangeList(lines), path);
}

void WriteRangeFile(std::span<const TStoredRange> ranges, const std::string& path) {
    TOutputFile file(path);
    file.Write(EncodeRangeFileHeader(ranges.size()));
    for (const auto& range : ranges)
        file.Write(EncodeRangeRecord(range));
    file.Close();
}

} // namespace rangefile
