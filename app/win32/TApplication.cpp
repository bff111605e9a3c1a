// The application window: its taskbar entry, minimising and restoring the program, and handing
// the activation on to the main window.
#include "TApplication.h"

#include "SystemMenu.h"
#include "WindowClass.h"

namespace {

constexpr wchar_t ClassName[] = L"TApplication";
// A caption and a system menu give it a taskbar entry with the system's window menu; as a pop-up
// without a sizing frame it keeps the zero size it is created with.
constexpr DWORD Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS;
// Posted when the application window becomes active: by then the system has finished activating
// it, and the main window takes the activation over.
constexpr UINT ActivateMainFormMessage = WM_APP;

} // namespace

TApplication::TApplication() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass<TApplication>(ClassName);
    // Zero-sized and off every screen, so it is never seen, not even as the one pixel that a
    // window system may give a window without size.
    CreateWindowExW(0, ClassName, L"", Style, -32000, -32000, 0, 0, nullptr, nullptr, instance,
                    this);
    if (!Handle)
        return;
    // The taskbar entry's window menu offers Restore, Minimise and Close: moving, sizing or
    // maximising a window that is never seen makes no sense.
    KeepSystemMenuCommands(Handle, {SC_RESTORE, SC_MINIMIZE, SC_CLOSE});
    smallIcon_ = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(Handle, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadIconW(instance, L"MAINICON")));
    SendMessageW(Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
}

TApplication::~TApplication() {
    if (Handle)
        DestroyWindow(Handle);
    if (smallIcon_)
        DestroyIcon(smallIcon_);
}

void TApplication::ShowMainForm(HWND mainForm, int launcherShowCommand) {
    mainForm_ = mainForm;
    // A minimised program is its taskbar entry alone: the main window shows once it is restored.
    // Each way a launcher asks for a minimised start counts ("start /min" asks for
    // SW_SHOWMINIMIZED); only that one also makes the entry the active window.
    switch (launcherShowCommand) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        ShowWindow(Handle,
                   launcherShowCommand == SW_SHOWMINIMIZED ? SW_SHOWMINIMIZED : SW_SHOWMINNOACTIVE);
        return;
    default:
        break;
    }
    // SW_MAXIMIZE is SW_SHOWMAXIMIZED.
    ShowWindow(mainForm_,
               launcherShowCommand == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    UpdateWindow(mainForm_);
    // The taskbar entry appears; the main window stays the active one.
    ShowWindow(Handle, SW_SHOWNA);
}

int TApplication::Run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT TApplication::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
            PostMessageW(Handle, ActivateMainFormMessage, 0, 0);
        break;
    case ActivateMainFormMessage:
        ActivateMainForm();
        return 0;
    case WM_SIZE:
        // Minimised, the program shows nothing but its taskbar entry; restored, it shows its main
        // window again. The size tells both, whichever way the state changed.
        if (!mainForm_)
            break;
        if (wParam == SIZE_MINIMIZED)
            ShowWindow(mainForm_, SW_HIDE);
        else if (!IsWindowVisible(mainForm_))
            ShowWindow(mainForm_, SW_SHOW);
        return 0;
    case WM_CLOSE:
        // Close in the taskbar's window menu closes the main window, which ends the program; not
        // while an error box is up, which has disabled the main window.
        if (IsWindowEnabled(mainForm_))
            SendMessageW(mainForm_, WM_CLOSE, 0, 0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

void TApplication::ActivateMainForm() {
    if (GetActiveWindow() != Handle || IsIconic(Handle) || !IsWindowVisible(mainForm_))
        return;
    // The main window, or the error box in front of it while one shows.
    const HWND target = GetLastActivePopup(mainForm_);
    if (IsWindowVisible(target) && IsWindowEnabled(target))
        SetActiveWindow(target);
}
