// Another program that holds a file open for a while, as a virus scanner, a search indexer, a
// program that has loaded the list or another save writing into it does, for the save tests under
// Wine.
//   vantrel-hold-file FILE read|write SHARE MILLISECONDS READY
// Opens FILE for reading, or for reading and writing, sharing what SHARE names ("none", or
// letters of r, w and d for reading, writing and deleting: "rw", "rwd", "d"), creates READY once
// it holds the file, and lets go after MILLISECONDS. Exit status 0, or 1 when FILE can't be
// opened.
#include <cwchar>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 6)
        return 2;
    const DWORD access =
        std::wcscmp(argv[2], L"write") == 0 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    DWORD share = 0;
    for (const wchar_t* c = argv[3]; *c != L'\0'; ++c)
        share |= *c == L'r'   ? FILE_SHARE_READ
                 : *c == L'w' ? FILE_SHARE_WRITE
                 : *c == L'd' ? FILE_SHARE_DELETE
                              : 0;
    const HANDLE file =
        CreateFileW(argv[1], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const HANDLE ready = CreateFileW(argv[5], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(ready);
    Sleep(static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)));
    CloseHandle(file);
    return 0;
}
