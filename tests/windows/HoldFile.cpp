// Another program that holds a file open for a while, as a virus scanner, a search indexer or a
// program that has loaded the list does, for the save tests under Wine.
//   vantrel-hold-file FILE none|readwrite MILLISECONDS READY
// Opens FILE for reading, sharing nothing or reading and writing, creates READY once it holds
// the file, and lets go after MILLISECONDS. Exit status 0, or 1 when FILE can't be opened.
#include <cwchar>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 5)
        return 2;
    const DWORD share =
        std::wcscmp(argv[2], L"readwrite") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const HANDLE ready = CreateFileW(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(ready);
    Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
    CloseHandle(file);
    return 0;
}
