// A save on Windows: a temporary file beside the target, FlushFileBuffers, then MoveFileExW
// over the target; and the console control handler that removes the temporary file of an
// interrupted save. Every call is a wide one, so names in any script reach the file system.
#include "../SaveFile.h"

#include "rangefile/Utf16.h"

#include <iterator>
#include <string>
#include <utility>
#include <windows.h>

namespace rangefile {

namespace {

[[noreturn]] void FailWithLastError() {
    throw EInOutError(static_cast<int>(GetLastError()));
}

// Bytes that are not UTF-8 name no Windows file: they fail as the system fails any name it
// can't take.
std::wstring WidePath(const std::string& path) {
    auto wide = Utf8ToUtf16(path);
    if (!wide)
        throw EInOutError(ERROR_INVALID_NAME);
    return *std::move(wide);
}

// The temporary file that the console's Ctrl+C, Ctrl+Break and closing remove. The handler
// runs on a thread of its own, so the name is guarded by a lock, which the handler keeps: the
// program ends right after it.
SRWLOCK pendingLock = SRWLOCK_INIT;
wchar_t pendingPath[32768];
bool pendingSet = false;

class TPendingLock {
public:
    TPendingLock() { AcquireSRWLockExclusive(&pendingLock); }
    TPendingLock(const TPendingLock&) = delete;
    TPendingLock& operator=(const TPendingLock&) = delete;
    ~TPendingLock() { ReleaseSRWLockExclusive(&pendingLock); }
};

// Called with the lock held.
void SetPending(const std::wstring& path) {
    if (path.size() < std::size(pendingPath)) {
        path.copy(pendingPath, path.size());
        pendingPath[path.size()] = L'\0';
        pendingSet = true;
    }
}

void ClearPending(const std::wstring& path) {
    if (pendingSet && path == pendingPath)
        pendingSet = false;
}

BOOL WINAPI RemovePendingOnControl(DWORD) {
    AcquireSRWLockExclusive(&pendingLock);
    // The file is open with delete sharing: it goes when the ending program closes it.
    if (pendingSet)
        DeleteFileW(pendingPath);
    pendingSet = false;
    // The next handler, the system's, ends the program.
    return FALSE;
}

// A symbolic link or junction at the end of the path is followed: the file it leads to is the
// one replaced, and the link stays. A path that leads nowhere is the target as it stands.
std::wstring FollowLinks(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return path;
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    std::wstring final(MAX_PATH, L'\0');
    DWORD size = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size >= final.size()) {
        final.resize(size);
        size = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(file);
    if (size == 0 || size >= final.size())
        return path;
    final.resize(size);
    return final;
}

std::uint64_t Seed() {
    static std::uint64_t counter = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^ (++counter << 20);
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

struct TSaveFile::TState {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool inPlace = false;
    // The temporary file, and the target it replaces.
    std::wstring temporary;
    std::wstring target;
    bool committed = false;
};

TSaveFile::TSaveFile(const std::string& path) : state_(std::make_unique<TState>()) {
    TState& state = *state_;
    const std::wstring widePath = WidePath(path);
    const std::wstring target = FollowLinks(widePath);

    // Refused now, before anything is written, when the file may not be written (a read-only
    // file, a folder in its place) or its folder is missing.
    DWORD keptAttributes = FILE_ATTRIBUTE_NORMAL;
    const HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE, ShareAll, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            FailWithLastError();
    } else {
        const DWORD type = GetFileType(probe);
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(probe, &info))
            keptAttributes = info.dwFileAttributes &
                             (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        CloseHandle(probe);
        if (type != FILE_TYPE_DISK) {
            // A device such as NUL or CON: nothing to replace, only a place to write to,
            // opened as it always was.
            state.handle =
                CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (state.handle == INVALID_HANDLE_VALUE)
                FailWithLastError();
            state.inPlace = true;
            return;
        }
    }
    if (keptAttributes == 0)
        keptAttributes = FILE_ATTRIBUTE_NORMAL;

    const std::string utf8Target = Utf16ToUtf8(target);
    const std::size_t folderLength = FolderPartLength(utf8Target, "\\/:");
    const std::string folder = utf8Target.substr(0, folderLength);
    const std::string base = utf8Target.substr(folderLength);
    for (int attempt = 0;; ++attempt) {
        std::wstring temporary = WidePath(folder + TemporaryFileName(base, Seed()));
        const TPendingLock lock;
        state.handle =
            CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, keptAttributes, nullptr);
        if (state.handle != INVALID_HANDLE_VALUE) {
            SetPending(temporary);
            state.temporary = std::move(temporary);
            break;
        }
        if (GetLastError() != ERROR_FILE_EXISTS || attempt == 100)
            FailWithLastError();
    }
    state.target = target;
}

TSaveFile::~TSaveFile() {
    TState& state = *state_;
    if (state.handle != INVALID_HANDLE_VALUE)
        CloseHandle(state.handle);
    if (!state.temporary.empty() && !state.committed) {
        const TPendingLock lock;
        DeleteFileW(state.temporary.c_str());
        ClearPending(state.temporary);
    }
}

bool TSaveFile::InPlace() const noexcept {
    return state_->inPlace;
}

void TSaveFile::Seek(std::uint64_t offset) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(state_->handle, position, nullptr, FILE_BEGIN))
        FailWithLastError();
}

void TSaveFile::Write(const std::uint8_t* data, std::size_t size) {
    DWORD written = 0;
    if (!WriteFile(state_->handle, data, static_cast<DWORD>(size), &written, nullptr))
        FailWithLastError();
    if (written != size)
        throw EInOutError(DiskFullErrorCode);
}

void TSaveFile::Commit() {
    TState& state = *state_;
    if (!state.inPlace && !FlushFileBuffers(state.handle))
        FailWithLastError();
    if (!CloseHandle(std::exchange(state.handle, INVALID_HANDLE_VALUE)))
        FailWithLastError();
    if (state.inPlace)
        return;
    const TPendingLock lock;
    if (!MoveFileExW(state.temporary.c_str(), state.target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        FailWithLastError();
    state.committed = true;
    ClearPending(state.temporary);
}

void RemoveUnfinishedSaveOnSignals() {
    SetConsoleCtrlHandler(&RemovePendingOnControl, TRUE);
}

} // namespace rangefile
