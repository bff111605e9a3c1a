// The Windows programs as files and as console programs: the manifest and version information
// that Windows reads from each .exe, and vantrel-cli.exe in a console of the test's own, typed at
// through the console's input and read back from its screen.
#include "TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using testsupport::RowName;

// A program beside the tests, relative to this test's own folder.
fs::path ProgramFile(const char* relative) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / relative;
}

struct ProgramRow {
    std::string name;
    const char* relative;
    std::wstring fileName;
    std::wstring description;
};

class ProgramResources : public testing::TestWithParam<ProgramRow> {};

// Windows reads the manifest before the program starts: without it the system stretches the
// window's bitmap at high resolutions and gives it the old controls.
TEST_P(ProgramResources, ManifestAsksForPerMonitorDpiCommonControls6AndTheUsersRights) {
    const HMODULE program =
        LoadLibraryExW(ProgramFile(GetParam().relative).c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    // The manifest resource, type 24: RT_MANIFEST is narrow without UNICODE.
    const HRSRC resource = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr) << "no manifest";
    const std::string manifest(
        static_cast<const char*>(LockResource(LoadResource(program, resource))),
        SizeofResource(program, resource));
    FreeLibrary(program);
    for (
        const char* part :
        {R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2)",
         R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm<)",
         R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
         R"(<requestedExecutionLevel level="asInvoker")",
         // Windows 7, 8, 8.1, and 10 and 11
         "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
         "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part << " missing in\n" << manifest;
}

// What Properties, Details shows.
TEST_P(ProgramResources, VersionInformationNamesTheProgramAndItsVersion) {
    const std::wstring file = ProgramFile(GetParam().relative).wstring();
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(file.c_str(), &ignored));
    ASSERT_FALSE(info.empty()) << "no version information";
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    const auto value = [&info](const std::wstring& name) {
        void* text = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(info.data(), (L"\\StringFileInfo\\040904B0\\" + name).c_str(), &text,
                            &length) ||
            length == 0)
            return std::wstring(L"<none>");
        return std::wstring(static_cast<const wchar_t*>(text));
    };
    const std::wstring version = L"" VANTREL_VERSION;
    EXPECT_EQ(value(L"ProductName"), L"Vantrel");
    EXPECT_EQ(value(L"FileVersion"), version);
    EXPECT_EQ(value(L"ProductVersion"), version);
    EXPECT_EQ(value(L"OriginalFilename"), GetParam().fileName);
    EXPECT_EQ(value(L"LegalCopyright").rfind(L"Copyright (c) ", 0), 0u) << value(L"LegalCopyright");
    // Windows shows it as the program's name, in Task Manager and "Open with".
    EXPECT_EQ(value(L"FileDescription"), GetParam().description);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, version);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResources,
                         testing::Values(ProgramRow{"window", VANTREL_EXE, L"vantrel.exe",
                                                    L"Vantrel"},
                                         ProgramRow{"cli", VANTREL_CLI_EXE, L"vantrel-cli.exe",
                                                    L"Vantrel command line"}),
                         RowName{});

// A console of the test's own, which vantrel-cli.exe inherits as its standard streams: what is
// typed comes as key events, what the program writes is read back from the screen buffer.
class ConsoleTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        FreeConsole();
        ASSERT_TRUE(AllocConsole());
    }
    static void TearDownTestSuite() { FreeConsole(); }

    void SetUp() override {
        wchar_t display[256];
        ASSERT_NE(GetEnvironmentVariableW(L"DISPLAY", display, 256), 0u)
            << "Wine's console keeps its screen only with an X display: set DISPLAY "
               "(tools/test.sh starts Xvfb)";
        input_ =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        screen_ =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(input_, INVALID_HANDLE_VALUE);
        ASSERT_NE(screen_, INVALID_HANDLE_VALUE);
        ClearScreen();
    }

    // Empties the console's input and screen, and gives it code page 437 as a new console has.
    void ClearScreen() {
        FlushConsoleInputBuffer(input_);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ASSERT_TRUE(GetConsoleScreenBufferInfo(screen_, &info));
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        DWORD written = 0;
        FillConsoleOutputCharacterW(screen_, L' ', cells, {0, 0}, &written);
        SetConsoleCursorPosition(screen_, {0, 0});
        SetConsoleCP(437);
        SetConsoleOutputCP(437);
    }

    void TearDown() override {
        CloseHandle(input_);
        CloseHandle(screen_);
    }

    // Key presses for text; Ctrl+Z for U+001A.
    void Type(const std::wstring& text) {
        std::vector<INPUT_RECORD> records;
        for (const wchar_t character : text) {
            for (const BOOL down : {TRUE, FALSE}) {
                INPUT_RECORD record{};
                record.EventType = KEY_EVENT;
                KEY_EVENT_RECORD& key = record.Event.KeyEvent;
                key.bKeyDown = down;
                key.wRepeatCount = 1;
                key.uChar.UnicodeChar = character;
                key.wVirtualKeyCode = character == L'\r' ? VK_RETURN : character == 0x1A ? 'Z' : 0;
                key.dwControlKeyState = character == 0x1A ? LEFT_CTRL_PRESSED : 0;
                records.push_back(record);
            }
        }
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()),
                                       &written));
    }

    // Runs vantrel-cli.exe with the console as all three streams; the exit status, or -1 when
    // it did not end within ten seconds (it was still waiting for input).
    int Run(const std::wstring& arguments) {
        std::wstring commandLine =
            L"\"" + ProgramFile(VANTREL_CLI_EXE).wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            dir_.Path().c_str(), &startup, &process)) {
            ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
            return -1;
        }
        DWORD status = static_cast<DWORD>(-1);
        if (WaitForSingleObject(process.hProcess, 10'000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &status);
        else
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        return static_cast<int>(status);
    }

    // The screen's text, its rows joined by line breaks, without the blanks at their ends.
    std::wstring Screen() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(screen_, &info);
        std::wstring text;
        std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            ReadConsoleOutputCharacterW(screen_, row.data(), static_cast<DWORD>(row.size()), {0, y},
                                        &read);
            text += row.substr(0, row.find_last_not_of(L' ') + 1) + L"\n";
        }
        return text;
    }

    testsupport::TempDir dir_;

private:
    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE screen_ = INVALID_HANDLE_VALUE;
};

struct TypedRow {
    std::string name;
    std::wstring typed;
    int status;
    std::vector<std::wstring> shown;
};

class TypedInput : public ConsoleTest, public testing::WithParamInterface<TypedRow> {};

// Ctrl+Z then Enter is how typed input ends on Windows, and what is typed reaches the program as
// typed, whatever the console's code page (437 here, which has no Cyrillic).
TEST_P(TypedInput, EndsWithCtrlZThenEnterAndKeepsItsText) {
    Type(GetParam().typed);
    EXPECT_EQ(Run(L"check"), GetParam().status) << Screen();
    for (const std::wstring& part : GetParam().shown)
        EXPECT_NE(Screen().find(part), std::wstring::npos) << Screen();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TypedInput,
    testing::Values(
        TypedRow{"ctrl_z_then_enter_ends",
                 L"10.0.0.1-10.0.0.300\r\x1A\r",
                 0,
                 {L"<stdin>: 1 lines, 0 failed, 1 with warnings"}},
        TypedRow{"not_ascii_as_typed",
                 L"1.2.3.4-5.6.7.x\u00E9\u00E9\r10.0.0.1-10.0.0.\u0416\r\x1A\r",
                 1,
                 {L"<stdin>:1: 'x\u00E9\u00E9' is not", L"<stdin>:2: '\u0416' is not",
                  L"<stdin>: 2 lines, 2 failed, 0 with warnings"}},
        // Only a Ctrl+Z at the start of a line ends the input; one later on is part of the line.
        TypedRow{"ctrl_z_inside_a_line_is_text",
                 L"10.0.0.1-10.0.0.2\x1A\r10.0.0.3-10.0.0.4\r\x1A\r",
                 1,
                 {L"<stdin>:1: '2\\x1A' is not", L"<stdin>: 2 lines, 1 failed, 0 with warnings"}}),
    RowName{});

// Whatever the console's code page (437 here, which has no Cyrillic), names show as typed.
TEST_F(ConsoleTest, MessagesShowNamesInAnyScript) {
    EXPECT_EQ(Run(L"dump \u0444\u0430\u0439\u043B.ipr"), 1);
    EXPECT_NE(Screen().find(L"vantrel-cli: \u0444\u0430\u0439\u043B.ipr: "), std::wstring::npos)
        << Screen();
}

// "/?" is the Windows way to ask for help: the same text as -h, which tells how on Windows.
TEST_F(ConsoleTest, SlashQuestionMarkShowsTheHelp) {
    EXPECT_EQ(Run(L"-h"), 0);
    const std::wstring help = Screen();
    EXPECT_NE(help.find(L"usage: vantrel-cli build"), std::wstring::npos) << help;
    EXPECT_NE(help.find(L"Typed input ends with Ctrl+Z then Enter."), std::wstring::npos) << help;
    ClearScreen();
    EXPECT_EQ(Run(L"/?"), 0);
    EXPECT_EQ(Screen(), help);
}

} // namespace
