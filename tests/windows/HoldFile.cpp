// Another program that holds a file open for a while, as a virus scanner, a search indexer, a
// program that has loaded the list or another save writing into it does, for the save tests under
// Wine.
//   vantrel-hold-file FILE read|write|map|lock SHARE MILLISECONDS READY
// Opens FILE for reading, or for reading and writing, or for reading with a view of the whole
// file mapped into memory (as programs that load lists do), or for reading with a lock on the
// bytes from offset 6 on (a reader keeping others from changing the records it reads), sharing
// what SHARE names ("none", or
// letters of r, w and d for reading, writing and deleting: "rw", "rwd", "d"), creates READY once
// it holds the file, and lets go after MILLISECONDS. Exit status 0, or 1 when FILE can't be
// opened.
//
// A FILE whose name holds a "*" is a pattern, as a virus scanner sees new files: the first file
// that matches is waited for (up to 20 s) and opened as soon as it can be, for MILLISECONDS from
// when it was found. READY then says what the first try gave: "held", or "refused CODE" with the
// system's error, after which the open is tried again while the time lasts. Exit status 0 when it
// held the file, 3 when it never could, 1 when no file matched.
#include <cwchar>
#include <string>
#include <windows.h>

namespace {

// READY appears with its text in it: a test that sees the name reads the whole text.
void WriteReady(const wchar_t* path, const std::string& text) {
    const std::wstring part = std::wstring(path) + L".part";
    const HANDLE ready = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(ready, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(ready);
    MoveFileExW(part.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}

// The first file that matches the pattern, with the pattern's folder before it; empty when none
// came within 20 s.
std::wstring WaitForMatch(const std::wstring& pattern) {
    const std::size_t slash = pattern.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : pattern.substr(0, slash + 1);
    for (int waited = 0; waited < 20000; ++waited) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            return folder + found.cFileName;
        }
        Sleep(1);
    }
    return {};
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 6)
        return 2;
    const bool writing = std::wcscmp(argv[2], L"write") == 0;
    const bool mapping = std::wcscmp(argv[2], L"map") == 0;
    const bool locking = std::wcscmp(argv[2], L"lock") == 0;
    const DWORD access = writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    DWORD share = 0;
    for (const wchar_t* c = argv[3]; *c != L'\0'; ++c)
        share |= *c == L'r'   ? FILE_SHARE_READ
                 : *c == L'w' ? FILE_SHARE_WRITE
                 : *c == L'd' ? FILE_SHARE_DELETE
                              : 0;
    const DWORD milliseconds = static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10));
    const auto open = [&](const std::wstring& path) {
        return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };

    if (std::wcschr(argv[1], L'*') != nullptr) {
        const std::wstring path = WaitForMatch(argv[1]);
        if (path.empty())
            return 1;
        const ULONGLONG end = GetTickCount64() + milliseconds;
        HANDLE file = open(path);
        WriteReady(argv[5], file != INVALID_HANDLE_VALUE
                                ? "held"
                                : "refused " + std::to_string(GetLastError()));
        while (file == INVALID_HANDLE_VALUE && GetTickCount64() < end) {
            Sleep(1);
            file = open(path);
        }
        if (file == INVALID_HANDLE_VALUE)
            return 3;
        const ULONGLONG now = GetTickCount64();
        if (now < end)
            Sleep(static_cast<DWORD>(end - now));
        CloseHandle(file);
        return 0;
    }

    const HANDLE file = open(argv[1]);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE mapped = nullptr;
    const void* view = nullptr;
    if (mapping) {
        mapped = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        view = mapped ? MapViewOfFile(mapped, FILE_MAP_READ, 0, 0, 0) : nullptr;
        if (!view)
            return 1;
    }
    OVERLAPPED fromRecords{};
    fromRecords.Offset = 6;
    if (locking && !LockFileEx(file, 0, 0, MAXDWORD, 0, &fromRecords))
        return 1;
    WriteReady(argv[5], "held");
    Sleep(milliseconds);
    if (view) {
        UnmapViewOfFile(view);
        CloseHandle(mapped);
    }
    CloseHandle(file);
    return 0;
}
