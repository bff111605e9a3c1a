// The Windows programs as files and as console programs: the manifest and version information
// that Windows reads from each .exe, and vantrel-cli.exe in a console of the test's own, typed at
// through the console's input and read back from its screen.
#include "Process.h"
#include "TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using testsupport::RowName;
using testsupport::WriteText;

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
// window's bitmap at high resolutions, gives it the old controls and refuses paths over 260
// characters without \\?\ even where it allows long paths.
TEST_P(ProgramResources, ManifestAsksForPerMonitorDpiCommonControls6LongPathsAndTheUsersRights) {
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
         R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true<)",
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
        const HANDLE process = testsupport::StartCommandLine(
            L"\"" + ProgramFile(VANTREL_CLI_EXE).wstring() + L"\" " + arguments, dir_.Path());
        if (!process)
            return -1;
        DWORD status = static_cast<DWORD>(-1);
        if (WaitForSingleObject(process, 10'000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &status);
        else
            TerminateProcess(process, 1);
        CloseHandle(process);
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
    testing::Values(TypedRow{"ctrl_z_then_enter_ends",
                             L"10.0.0.1-10.0.0.300\r\x1A\r",
                             0,
                             {L"<stdin>: 1 lines, 0 failed, 1 with warnings"}},
                    TypedRow{"not_ascii_as_typed",
                             L"1.2.3.4-5.6.7.x\u00E9\u00E9\r10.0.0.1-10.0.0.\u0416\r\x1A\r",
                             1,
                             {L"<stdin>:1: 'x\u00E9\u00E9' is not", L"<stdin>:2: '\u0416' is not",
                              L"<stdin>: 2 lines, 2 failed, 0 with warnings"}},
                    // At the end of a line, Ctrl+Z ends the input there and the line counts.
                    TypedRow{"ctrl_z_at_the_end_of_a_line_ends_it",
                             L"10.0.0.20-10.0.0.30\x1A\r",
                             0,
                             {L"<stdin>: 1 lines, 0 failed, 0 with warnings"}},
                    TypedRow{"ctrl_z_after_lines_ends_at_that_line",
                             L"10.0.0.1-10.0.0.2\r10.0.0.20-10.0.0.30\x1A\r",
                             0,
                             {L"<stdin>: 2 lines, 0 failed, 0 with warnings"}},
                    // A Ctrl+Z with text after it is part of the line.
                    TypedRow{"ctrl_z_inside_a_line_is_text",
                             L"10.0.0.1-10.0.0.2\x1A"
                             L"9\r10.0.0.3-10.0.0.4\r\x1A\r",
                             1,
                             {L"<stdin>:1: '2\\x1A9' is not",
                              L"<stdin>: 2 lines, 1 failed, 0 with warnings"}}),
    RowName{});

// cmd.exe and PowerShell leave wildcards to the program, and PowerShell quotes every argument with
// a space: patterns, quoted or not, name the matching files, sorted by name; patterns that match
// nothing are names of files that don't exist.
struct WildcardRow {
    std::string name;
    std::wstring arguments;
    int status;
    std::vector<std::wstring> shown;
};

class Wildcards : public ConsoleTest, public testing::WithParamInterface<WildcardRow> {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // Made in the reverse of their order by name.
        WriteText(dir_ / "c.txt", "3.3.3.3");
        WriteText(dir_ / "B.txt", "2.2.2.2");
        WriteText(dir_ / "a.txt", "1.1.1.1");
        WriteText(dir_ / "allow.lst", "2.2.2.2");
        WriteText(dir_ / "range.in", "1.2.3.4-1.2.3.5");
        fs::create_directory(dir_ / "folder.txt");
    }
};

TEST_P(Wildcards, NameTheMatchingFilesSortedByName) {
    EXPECT_EQ(Run(GetParam().arguments), GetParam().status) << Screen();
    const std::wstring screen = Screen();
    std::size_t after = 0;
    for (const std::wstring& part : GetParam().shown) {
        const std::size_t at = screen.find(part, after);
        EXPECT_NE(at, std::wstring::npos) << part << " missing, or out of order, in\n" << screen;
        after = at == std::wstring::npos ? after : at + part.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Wildcards,
    testing::Values(
        WildcardRow{"star_operands",
                    L"import *.txt",
                    0,
                    {L"1.1.1.1-1.1.1.1", L"2.2.2.2-2.2.2.2", L"3.3.3.3-3.3.3.3"}},
        WildcardRow{"question_mark_in_a_folder",
                    L"import .\\?.txt",
                    0,
                    {L"1.1.1.1-1.1.1.1", L"2.2.2.2-2.2.2.2", L"3.3.3.3-3.3.3.3"}},
        WildcardRow{"except_value",
                    L"import --except=*.lst *.txt",
                    0,
                    {L"1.1.1.1-1.1.1.1", L"3.3.3.3-3.3.3.3"}},
        WildcardRow{"single_operand", L"check r?nge.*", 0, {L"range.in: 1 lines, 0 failed"}},
        WildcardRow{"too_many_for_one_operand",
                    L"check *.txt",
                    2,
                    {L"vantrel-cli: '*.txt' matches 3 files, where one file is allowed"}},
        WildcardRow{"quoted",
                    L"import \"*.txt\"",
                    0,
                    {L"1.1.1.1-1.1.1.1", L"2.2.2.2-2.2.2.2", L"3.3.3.3-3.3.3.3"}},
        WildcardRow{"matching_nothing",
                    L"import none*.txt",
                    1,
                    {L"vantrel-cli: none*.txt: No such file or directory"}},
        WildcardRow{
            "output_is_never_a_pattern", L"build -o *.txt range.in", 1, {L"vantrel-cli: *.txt: "}}),
    RowName{});

// A console is a device, written in place; it can't be opened for reading and writing at once.
TEST_F(ConsoleTest, OutputToConWritesToTheConsole) {
    WriteText(dir_ / "in.txt", "1.2.3.4-1.2.3.5");
    EXPECT_EQ(Run(L"build -o CON in.txt"), 0) << Screen();
    EXPECT_EQ(Screen().find(L"vantrel-cli:"), std::wstring::npos) << Screen();
}

// Wine has no 260-character limit, so this shows only that such a path works; the manifest says
// that Windows may allow it too.
TEST_F(ConsoleTest, WritesBelowAPathOf300Characters) {
    fs::path folder = dir_.Path();
    while (folder.native().size() < 300)
        folder /= std::wstring(40, L'd');
    fs::create_directories(folder);
    WriteText(dir_ / "in.txt", "1.2.3.4-1.2.3.5");
    const fs::path output = folder / L"out.ipr";
    ASSERT_GT(output.native().size(), 300u);
    EXPECT_EQ(Run(L"build -o \"" + output.native() + L"\" in.txt"), 0) << Screen();
    EXPECT_EQ(testsupport::ReadBytes(output).size(), 20u);
    // The C++ library's recursive removal stops at 260 characters: the folders go one by one.
    DeleteFileW((L"\\\\?\\" + output.native()).c_str());
    for (; folder != dir_.Path(); folder = folder.parent_path())
        RemoveDirectoryW((L"\\\\?\\" + folder.native()).c_str());
}

// The ? of \\?\ before a full path is no wildcard, whether the name is quoted or not; the name
// after it is taken as it is, never as a pattern.
TEST_F(ConsoleTest, ReadsANameAfterTheLongPathPrefix) {
    WriteText(dir_ / "range.in", "1.2.3.4-1.2.3.5");
    const std::wstring folder = L"\\\\?\\" + dir_.Path().native();
    for (const std::wstring& name : {folder + L"\\range.in", L"\"" + folder + L"\\range.in\""}) {
        ClearScreen();
        EXPECT_EQ(Run(L"check " + name), 0) << name << "\n" << Screen();
        EXPECT_NE(Screen().find(L"range.in: 1 lines, 0 failed"), std::wstring::npos) << Screen();
    }
    ClearScreen();
    EXPECT_EQ(Run(L"check " + folder + L"\\r?nge.*"), 1) << Screen();
    // The long name wraps at the screen's edge, where a blank may fall.
    std::wstring shown = Screen();
    std::erase_if(shown, [](wchar_t c) { return c == L'\n' || c == L' '; });
    EXPECT_NE(shown.find(L"r?nge.*:Nosuchfileordirectory"), std::wstring::npos) << Screen();
}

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
    EXPECT_NE(help.find(L"Typed input ends with Ctrl+Z then Enter; a Ctrl+Z at"),
              std::wstring::npos)
        << help;
    ClearScreen();
    EXPECT_EQ(Run(L"/?"), 0);
    EXPECT_EQ(Screen(), help);
}

} // namespace
