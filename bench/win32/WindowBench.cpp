// Times a paste of a 100,000-line list into the Win32 window's memo until the window is idle
// again, and a press of the button until the range file is written, next to "vantrel-cli.exe
// build" of the same list started as its own process, best of a few runs each. Run it under
// Wine with an X display:
//   tools/wine-run build/windows/bench/win32/vantrel-window-bench.exe [LINES]
//
// With --long-line it pastes one line of BYTES bytes ("1.2.3.4-1.2.3.5 " repeated) into the
// window's memo and, beside it, into a bare edit control of the same styles, size and font in a
// plain window of its own, and into one without word wrap: what the system's edit control costs
// by itself, apart from anything of ours.
//   tools/wine-run .../vantrel-window-bench.exe --long-line BYTES...
#include "TApplication.h"
#include "Unit1.h"
#include "rangefile/Utf16.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int Runs = 5;

fs::path BesideThisProgram(const char* relative) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / relative;
}

// Runs a program to its end, its standard output to `output` when one is named.
bool Run(const fs::path& program, const std::wstring& arguments, const fs::path& output = {}) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = INVALID_HANDLE_VALUE;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!output.empty()) {
        out = CreateFileW(output.c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    if (!started)
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode == 0;
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void PutOnClipboard(const TForm1& form, const std::wstring& text) {
    OpenClipboard(form.Handle);
    EmptyClipboard();
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

// Pastes as Ctrl+V or the memo's menu would, through the message queue; it is over when the
// window has handled every message, its repainting included.
void PasteUntilIdle(const TForm1& form) {
    PostMessageW(form.Memo1.Handle, WM_PASTE, 0, 0);
    Pump();
    UpdateWindow(form.Handle);
    Pump();
}

// Milliseconds, best of a few runs, on the system's high-resolution counter; prepare runs
// before each run, untimed.
double BestOf(
    const std::function<void()>& run, const std::function<void()>& prepare = [] {}) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    auto best = std::numeric_limits<LONGLONG>::max();
    for (int i = 0; i < Runs; ++i) {
        prepare();
        QueryPerformanceCounter(&start);
        run();
        QueryPerformanceCounter(&end);
        best = std::min(best, end.QuadPart - start.QuadPart);
    }
    return 1000.0 * static_cast<double>(best) / static_cast<double>(frequency.QuadPart);
}

// Milliseconds of one run on the system's high-resolution counter.
double Once(const std::function<void()>& run) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    run();
    QueryPerformanceCounter(&end);
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

// A bare multi-line edit control in a plain window: the memo's styles, bounds and font, and
// nothing of ours. Without word wrap, it scrolls sideways instead.
class BareEdit {
public:
    BareEdit(const TForm1& form, bool wordWrap) {
        RECT memo;
        GetWindowRect(form.Memo1.Handle, &memo);
        window_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED | WS_VISIBLE, 0, 0,
                                  memo.right - memo.left + 50, memo.bottom - memo.top + 50, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        Handle = CreateWindowExW(0, L"EDIT", L"",
                                 WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL |
                                     ES_WANTRETURN | ES_LEFT | (wordWrap ? 0 : ES_AUTOHSCROLL),
                                 0, 0, memo.right - memo.left, memo.bottom - memo.top, window_,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(Handle, EM_SETLIMITTEXT, 0, 0);
        SendMessageW(Handle, WM_SETFONT,
                     static_cast<WPARAM>(SendMessageW(form.Memo1.Handle, WM_GETFONT, 0, 0)), TRUE);
        Pump();
    }
    BareEdit(const BareEdit&) = delete;
    BareEdit& operator=(const BareEdit&) = delete;
    ~BareEdit() { DestroyWindow(window_); }

    HWND Handle = nullptr;

private:
    HWND window_ = nullptr;
};

void PasteInto(HWND edit) {
    SetFocus(edit);
    PostMessageW(edit, WM_PASTE, 0, 0);
    Pump();
    UpdateWindow(GetParent(edit));
    Pump();
}

int LongLines(int argc, char** argv) {
    TApplication application;
    TForm1 form(application.Handle);
    application.ShowMainForm(form.Handle, SW_SHOWNORMAL);
    Pump();
    for (int i = 2; i < argc; ++i) {
        const auto bytes = static_cast<std::size_t>(std::stoull(argv[i]));
        std::wstring line;
        while (line.size() < bytes)
            line += L"1.2.3.4-1.2.3.5 ";
        line.resize(bytes);
        PutOnClipboard(form, line);
        SetWindowTextW(form.Memo1.Handle, L"");
        Pump();
        const double memo = Once([&] { PasteInto(form.Memo1.Handle); });
        const bool held = GetWindowTextLengthW(form.Memo1.Handle) == static_cast<int>(bytes);
        double bare = 0, unwrapped = 0;
        {
            BareEdit edit(form, true);
            bare = Once([&] { PasteInto(edit.Handle); });
        }
        {
            BareEdit edit(form, false);
            unwrapped = Once([&] { PasteInto(edit.Handle); });
        }
        std::printf("%zu-byte line pasted: window's memo %.0f ms%s, bare edit control %.0f ms, "
                    "bare without word wrap %.0f ms\n",
                    bytes, memo, held ? "" : " (NOT ALL TAKEN)", bare, unwrapped);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!GetEnvironmentVariableW(L"DISPLAY", nullptr, 0)) {
        std::fputs("vantrel-window-bench needs an X display: set DISPLAY\n", stderr);
        return 1;
    }
    if (argc > 2 && std::string(argv[1]) == "--long-line")
        return LongLines(argc, argv);
    const std::string lines = argc > 1 ? argv[1] : "100000";
    const fs::path dir = fs::temp_directory_path() /
                         ("vantrel-window-bench-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    fs::current_path(dir);

    if (!Run(BesideThisProgram(VANTREL_GENLIST), rangefile::Utf8ToUtf16Shown(lines),
             dir / "list.txt"))
        return 1;
    std::ifstream listFile(dir / "list.txt", std::ios::binary);
    std::string list(std::istreambuf_iterator<char>(listFile), {});
    // The edit control breaks lines at CR LF only.
    std::wstring text;
    for (const wchar_t character : rangefile::Utf8ToUtf16Shown(list)) {
        if (character == L'\n' && (text.empty() || text.back() != L'\r'))
            text += L'\r';
        text += character;
    }

    TApplication application;
    TForm1 form(application.Handle);
    application.ShowMainForm(form.Handle, SW_SHOWNORMAL);
    Pump();
    PutOnClipboard(form, text);
    const double paste = BestOf([&] { PasteUntilIdle(form); },
                                [&] {
                                    SetWindowTextW(form.Memo1.Handle, L"");
                                    Pump();
                                });
    RECT button;
    GetClientRect(form.SpeedButton1.Handle, &button);
    const LPARAM centre = MAKELPARAM(button.right / 2, button.bottom / 2);
    // The press comes through the message queue, as the mouse's does; it is over when the
    // release has been handled, and with it the click that writes the file.
    const double window = BestOf([&] {
        PostMessageW(form.SpeedButton1.Handle, WM_LBUTTONDOWN, MK_LBUTTON, centre);
        PostMessageW(form.SpeedButton1.Handle, WM_LBUTTONUP, 0, centre);
        Pump();
    });
    std::error_code missing;
    const auto windowSize = fs::file_size(dir / "iprange.ipr", missing);

    const double cli =
        BestOf([&] { Run(BesideThisProgram(VANTREL_CLI), L"build -o cli.ipr list.txt"); });
    const auto cliSize = fs::file_size(dir / "cli.ipr", missing);
    const auto expected = 6 + 14 * std::stoull(lines);
    std::error_code ignored;
    fs::current_path(dir.parent_path());
    fs::remove_all(dir, ignored);
    if (windowSize != expected || cliSize != expected) {
        std::fprintf(stderr, "file sizes: window %llu, vantrel-cli %llu, expected %llu\n",
                     static_cast<unsigned long long>(windowSize),
                     static_cast<unsigned long long>(cliSize),
                     static_cast<unsigned long long>(expected));
        return 1;
    }

    std::printf("lines:                 %s\n", lines.c_str());
    std::printf("window paste:          %.1f ms until idle (best of %d)\n", paste, Runs);
    std::printf("window press:          %.1f ms (best of %d)\n", window, Runs);
    std::printf("vantrel-cli.exe build: %.1f ms (best of %d)\n", cli, Runs);
    std::printf("ratio:                 %.2f\n", window / cli);
    return 0;
}
