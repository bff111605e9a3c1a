// Error boxes for failed actions, their text broken to fit the screen.
#include "ExceptionDisplay.h"

#include "rangefile/Utf16.h"

#include <string_view>
#include <vector>

namespace {

struct OtherWindows {
    HWND owner;
    std::vector<HWND> disabled;
};

// Disables a window of the program that takes input, other than the box's owner, which the box
// disables itself (and enables again in time to be activated when the box closes).
BOOL CALLBACK DisableOtherWindow(HWND window, LPARAM others) {
    auto* const windows = reinterpret_cast<OtherWindows*>(others);
    if (window != windows->owner && IsWindowVisible(window) && IsWindowEnabled(window)) {
        EnableWindow(window, FALSE);
        windows->disabled.push_back(window);
    }
    return TRUE;
}

// The message with no run wider than the work area of the owner's screen allows, measured in the
// system's message font, which the box shows its text in. The box takes the width of its widest
// run, and, where that is wider than the screen, stands partly off it.
std::string FitToScreen(HWND owner, const std::string& message) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    std::string shown = shell::BreakWideRuns(
        message, shell::MessageRunWidth(monitor.rcWork.right - monitor.rcWork.left),
        [dc](std::string_view text) {
            const std::wstring wide = rangefile::Utf8ToUtf16Shown(text);
            SIZE size{};
            GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
            return static_cast<int>(size.cx);
        });
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return shown;
}

} // namespace

void ShowExceptionMessage(HWND owner, const std::string& message) {
    // The box is modal for the whole program: the application window, the taskbar's, takes no
    // input either while it shows. The program's windows are all of this one thread.
    OtherWindows others{owner, {}};
    EnumThreadWindows(GetCurrentThreadId(), &DisableOtherWindow, reinterpret_cast<LPARAM>(&others));
    // The application's title is empty, and so is the box's caption.
    MessageBoxW(owner, rangefile::Utf8ToUtf16Shown(FitToScreen(owner, message)).c_str(), L"",
                MB_ICONERROR | MB_OK);
    for (const HWND window : others.disabled)
        EnableWindow(window, TRUE);
}
