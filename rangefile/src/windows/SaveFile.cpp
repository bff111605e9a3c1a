// A save on Windows: a temporary file beside the target, FlushFileBuffers, then a rename over the
// target through the handle that wrote it; and the console control handler that removes the
// temporary file of an interrupted save, and holds Ctrl+C and Ctrl+Break back while the target is
// being replaced. Every call is a wide one, so names in any script reach the file system.
#include "../SaveFile.h"

#include "rangefile/Utf16.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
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
// From just before the target is replaced until the replace has succeeded or failed, Ctrl+C and
// Ctrl+Break are held back: a program ended halfway through a copy into the target would leave a
// mix of two lists, and one ended after the rename would report a failed save that took place.
// The console's closing, which ends the program whatever the handler says, waits for that moment
// instead.
CONDITION_VARIABLE replaceEnded = CONDITION_VARIABLE_INIT;
bool replacing = false;
bool interruptHeld = false;
bool saved = false;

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

BOOL WINAPI RemovePendingOnControl(DWORD event) {
    AcquireSRWLockExclusive(&pendingLock);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        // Once the new list is in place the command has done its work and ends with success.
        if (replacing || saved) {
            interruptHeld = interruptHeld || replacing;
            ReleaseSRWLockExclusive(&pendingLock);
            return TRUE;
        }
    } else {
        while (replacing)
            SleepConditionVariableSRW(&replaceEnded, &pendingLock, INFINITE, 0);
    }
    // The file is open with delete sharing: it goes when the ending program closes it.
    if (pendingSet)
        DeleteFileW(pendingPath);
    pendingSet = false;
    // Ctrl+C and Ctrl+Break end the program with the status they give on Windows; for the
    // console's closing the next handler, the system's, ends it.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        ExitProcess(STATUS_CONTROL_C_EXIT);
    return FALSE;
}

// The time in which Ctrl+C and Ctrl+Break are held back. A replace that failed with one of them
// held back ends the program as they would have, once the temporary file is gone; one that
// succeeded lets the command end with success.
class TReplacing {
public:
    TReplacing() {
        const TPendingLock lock;
        replacing = true;
        interruptHeld = false;
    }
    TReplacing(const TReplacing&) = delete;
    TReplacing& operator=(const TReplacing&) = delete;
    ~TReplacing() { End(false); }

    void Succeeded() { End(true); }
    void Failed() { End(false); }

private:
    void End(bool succeeded) {
        if (ended_)
            return;
        ended_ = true;
        bool interrupted = false;
        {
            const TPendingLock lock;
            replacing = false;
            saved = saved || succeeded;
            interrupted = std::exchange(interruptHeld, false);
        }
        WakeAllConditionVariable(&replaceEnded);
        if (interrupted && !succeeded)
            ExitProcess(STATUS_CONTROL_C_EXIT);
    }

    bool ended_ = false;
};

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

// What the new file takes over from the one it replaces.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// How long a save waits in all for another program to let go of the target or the new file: virus
// scanners, search indexers and backup tools hold files for moments.
constexpr DWORD MostWaitMilliseconds = 2000;
constexpr DWORD FirstPauseMilliseconds = 10;

// Whether a refused replace may be another program holding the target or the new file for a
// moment.
bool HeldByAnother(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

void SeekTo(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN))
        FailWithLastError();
}

std::uint64_t SizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        FailWithLastError();
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Copies the bytes of `from` between `begin` and `end` to the same place in `to`.
void CopyRange(HANDLE from, HANDLE to, std::uint64_t begin, std::uint64_t end,
               std::vector<std::uint8_t>& buffer) {
    SeekTo(from, begin);
    SeekTo(to, begin);
    while (begin < end) {
        const auto size = static_cast<DWORD>(std::min<std::uint64_t>(buffer.size(), end - begin));
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), size, &got, nullptr))
            FailWithLastError();
        if (got == 0)
            throw EInOutError(ERROR_HANDLE_EOF);
        DWORD written = 0;
        if (!WriteFile(to, buffer.data(), got, &written, nullptr))
            FailWithLastError();
        // The target is a file here, so a short write fails.
        if (written != got)
            CheckShortWrite(written, false);
        begin += got;
    }
}

// Writes the bytes of the finished file `from` over those of `to`, which the caller has locked
// whole, and gives `to` their length. Every step that another program or the disk can refuse comes
// before a byte of the old list is overwritten, so that a refusal leaves the old list whole: a
// byte-range lock anywhere in the file refuses the caller's lock; a file that another program has
// mapped into memory can't be cut, so a shorter list cuts it first; and a longer list first adds
// its tail and flushes it, so that a disk without room for it refuses the save, and cuts the tail
// off again if that fails. The old bytes are then overwritten in room the file already has.
// Throws EInOutError; `to` may then hold part of the new list only after a failure that nothing
// announced.
void CopyInto(HANDLE from, HANDLE to) {
    std::vector<std::uint8_t> buffer(TRangeFileWriter::BlockSize);
    const std::uint64_t oldSize = SizeOf(to), newSize = SizeOf(from);
    if (newSize < oldSize) {
        SeekTo(to, newSize);
        if (!SetEndOfFile(to))
            FailWithLastError();
    } else if (newSize > oldSize) {
        try {
            CopyRange(from, to, oldSize, newSize, buffer);
            if (!FlushFileBuffers(to))
                FailWithLastError();
        } catch (...) {
            LARGE_INTEGER end{};
            end.QuadPart = static_cast<LONGLONG>(oldSize);
            if (SetFilePointerEx(to, end, nullptr, FILE_BEGIN))
                SetEndOfFile(to);
            throw;
        }
    }
    CopyRange(from, to, 0, std::min(oldSize, newSize), buffer);
    if (!FlushFileBuffers(to))
        FailWithLastError();
}

// Whether another program has the file open: even a reader that shares everything refuses an
// open that shares nothing.
bool HeldOpen(const std::wstring& path) {
    const HANDLE probe = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(probe);
    return false;
}

// Renames the open file to `target`, replacing it.
bool RenameOver(HANDLE file, const std::wstring& target) {
    std::vector<wchar_t> full(MAX_PATH);
    DWORD length =
        GetFullPathNameW(target.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length =
            GetFullPathNameW(target.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size())
        return false;
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t));
    FILE_RENAME_INFO info{};
    info.ReplaceIfExists = TRUE;
    info.RootDirectory = nullptr;
    info.FileNameLength = length * sizeof(wchar_t);
    std::memcpy(buffer.data(), &info, offsetof(FILE_RENAME_INFO, FileName));
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), full.data(),
                length * sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, buffer.data(),
                                      static_cast<DWORD>(buffer.size())) != 0;
}

// Removes the temporary file and closes it. It is open with delete access from its creation to
// here, so no other program can have opened it without sharing deletion: it goes at once, or
// when the last program that shares it lets go.
void Discard(HANDLE& file, std::wstring& path) {
    const TPendingLock lock;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
        DeleteFileW(path.c_str());
    CloseHandle(std::exchange(file, INVALID_HANDLE_VALUE));
    ClearPending(path);
    path.clear();
}

// Puts the finished temporary file in the target's place. Another program that holds the target
// refuses the rename for as long as it holds it. A reader that shares writing (a program that
// keeps the list open to read it) lets the new list be written into the target itself, as the
// format's own program always wrote it; for any other holder of the target, and whenever the
// target is free (so that what refused was something holding the new file, such as a virus
// scanner), the rename is tried again after longer and longer pauses, for about two seconds.
// Returns whether the list went in by the rename; throws EInOutError when it did not go in.
bool Replace(HANDLE file, const std::wstring& target) {
    DWORD waited = 0;
    for (DWORD pause = FirstPauseMilliseconds;; pause *= 2) {
        if (RenameOver(file, target))
            return true;
        DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (!HeldByAnother(error) ||
            (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0))
            throw EInOutError(static_cast<int>(error));
        if (HeldOpen(target)) {
            // Its readers may go on reading, but no other writer may come in meanwhile: another
            // save writing into the file at the same time would leave a mix of two lists. A
            // holder that may write itself refuses this open, and is waited for as one that
            // shares nothing.
            const HANDLE shared =
                CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            // A reader that locks part of the file for a moment is waited for like any other
            // holder: nothing has been written yet.
            OVERLAPPED whole{};
            if (shared != INVALID_HANDLE_VALUE &&
                LockFileEx(shared, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                           MAXDWORD, &whole)) {
                try {
                    CopyInto(file, shared);
                } catch (...) {
                    CloseHandle(shared);
                    throw;
                }
                if (!CloseHandle(shared))
                    FailWithLastError();
                return false;
            }
            // The holder's refusal says more than the rename's access denied.
            const DWORD refusal = GetLastError();
            if (refusal == ERROR_SHARING_VIOLATION || refusal == ERROR_LOCK_VIOLATION)
                error = refusal;
            if (shared != INVALID_HANDLE_VALUE)
                CloseHandle(shared);
        }
        if (waited >= MostWaitMilliseconds)
            throw EInOutError(static_cast<int>(error));
        const DWORD now = std::min(pause, MostWaitMilliseconds - waited);
        Sleep(now);
        waited += now;
    }
}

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
    // file, a folder in its place) or its folder is missing. Another program that holds the file
    // without sharing it refuses nothing yet: it may have let go by the time the new list is
    // written, and Commit() deals with it then.
    DWORD keptAttributes = FILE_ATTRIBUTE_NORMAL;
    const HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE, ShareAll, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            const DWORD attributes = GetFileAttributesW(target.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
                throw EInOutError(ERROR_ACCESS_DENIED);
            if (attributes != INVALID_FILE_ATTRIBUTES)
                keptAttributes = attributes & KeptAttributes;
        } else if (error != ERROR_FILE_NOT_FOUND) {
            throw EInOutError(static_cast<int>(error));
        }
    } else {
        const DWORD type = GetFileType(probe);
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(probe, &info))
            keptAttributes = info.dwFileAttributes & KeptAttributes;
        CloseHandle(probe);
        if (type != FILE_TYPE_DISK) {
            // A device such as NUL or CON: nothing to replace, only a place to write to, opened
            // for writing only, as a console's output takes no reading.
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

    // The new file is open with delete access until the save ends, renamed and removed through
    // that handle: a program that opens new files as they appear (a virus scanner, an indexer)
    // can then only open it sharing deletion, and neither refuse the rename nor keep the file
    // from going when the save fails. It is read back from, too, when it is copied into a target
    // that another program holds.
    const std::string utf8Target = Utf16ToUtf8(target);
    const std::size_t folderLength = FolderPartLength(utf8Target, "\\/:");
    const std::string folder = utf8Target.substr(0, folderLength);
    const std::string base = utf8Target.substr(folderLength);
    for (int attempt = 0;; ++attempt) {
        std::wstring temporary = WidePath(folder + TemporaryFileName(base, Seed()));
        const TPendingLock lock;
        state.handle = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                   keptAttributes, nullptr);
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
    if (!state.temporary.empty() && !state.committed)
        Discard(state.handle, state.temporary);
    if (state.handle != INVALID_HANDLE_VALUE)
        CloseHandle(state.handle);
}

bool TSaveFile::InPlace() const noexcept {
    return state_->inPlace;
}

void TSaveFile::Seek(std::uint64_t offset) {
    SeekTo(state_->handle, offset);
}

void TSaveFile::Write(const std::uint8_t* data, std::size_t size) {
    for (;;) {
        DWORD written = 0;
        if (!WriteFile(state_->handle, data, static_cast<DWORD>(size), &written, nullptr))
            FailWithLastError();
        if (written == size)
            return;
        CheckShortWrite(written, state_->inPlace);
        data += written;
        size -= written;
    }
}

void TSaveFile::Commit() {
    TState& state = *state_;
    if (state.inPlace) {
        if (!CloseHandle(std::exchange(state.handle, INVALID_HANDLE_VALUE)))
            FailWithLastError();
        return;
    }
    if (!FlushFileBuffers(state.handle))
        FailWithLastError();
    TReplacing replacing;
    bool renamed = false;
    try {
        renamed = Replace(state.handle, state.target);
    } catch (...) {
        Discard(state.handle, state.temporary);
        replacing.Failed();
        throw;
    }
    if (renamed) {
        const TPendingLock lock;
        state.committed = true;
        ClearPending(state.temporary);
        // The list is in place and on disk: the handle's closing has nothing left to report.
        CloseHandle(std::exchange(state.handle, INVALID_HANDLE_VALUE));
    } else {
        Discard(state.handle, state.temporary);
    }
    replacing.Succeeded();
}

void RemoveUnfinishedSaveOnSignals() {
    SetConsoleCtrlHandler(&RemovePendingOnControl, TRUE);
}

} // namespace rangefile
