// A paste into a console of its own, for the command-line tests under Wine: types TEXT into its
// new console's input, key by key, runs COMMAND in that console, and writes COMMAND's exit
// status and how many input events it left unread to RESULT.
//   vantrel-console-paste RESULT TEXT COMMAND [ARG...]   (TEXT with "\r" for Enter)
// Run with a console of its own (CREATE_NEW_CONSOLE), so that the test's console is left alone.
#include "Process.h"

#include <cstdio>
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 4)
        return 2;
    const HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return 3;
    for (const wchar_t* c = argv[2]; *c != L'\0'; ++c) {
        INPUT_RECORD keys[2]{};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.wVirtualKeyCode = *c == L'\r' ? VK_RETURN : 0;
            keys[i].Event.KeyEvent.uChar.UnicodeChar = *c;
        }
        DWORD written = 0;
        WriteConsoleInputW(input, keys, 2, &written);
    }
    std::wstring commandLine;
    for (int i = 3; i < argc; ++i)
        commandLine += testsupport::QuoteArgument(argv[i]) + L' ';
    const HANDLE process = testsupport::StartCommandLine(commandLine);
    if (!process)
        return 4;
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    DWORD left = 0;
    GetNumberOfConsoleInputEvents(input, &left);
    FILE* const result = _wfopen(argv[1], L"w");
    if (result == nullptr)
        return 5;
    std::fprintf(result, "%lu %lu", status, left);
    std::fclose(result);
    return 0;
}
