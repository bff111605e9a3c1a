// Error boxes for failed actions.
#include "ExceptionDisplay.h"

#include "rangefile/Utf16.h"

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

} // namespace

void ShowExceptionMessage(HWND owner, const std::string& message) {
    // The box is modal for the whole program: the application window, the taskbar's, takes no
    // input either while it shows. The program's windows are all of this one thread.
    OtherWindows others{owner, {}};
    EnumThreadWindows(GetCurrentThreadId(), &DisableOtherWindow, reinterpret_cast<LPARAM>(&others));
    // The application's title is empty, and so is the box's caption.
    MessageBoxW(owner, rangefile::Utf8ToUtf16Shown(message).c_str(), L"", MB_ICONERROR | MB_OK);
    for (const HWND window : others.disabled)
        EnableWindow(window, TRUE);
}
