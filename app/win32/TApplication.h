// The application window: the program's entry on the taskbar and in the task switcher. It has an
// empty title, so that entry shows no text; it owns the main window, which therefore gets no
// entry of its own. It is never seen on screen itself: it has no size.
#pragma once

#include <windows.h>

class TApplication {
public:
    // Creates the application window, hidden, with the title empty and MAINICON as its icon.
    TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    ~TApplication();

    // Shows the program in the state the launcher asked for, with mainForm (owned by Handle) as
    // its main window: maximised, or minimised without activation (the main window then stays
    // hidden until the program is restored); anything else shows it normally.
    void ShowMainForm(HWND mainForm, int launcherShowCommand);

    // Dispatches messages until the main window is closed; returns the program's exit code.
    static int Run();

    HWND Handle = nullptr;

private:
    template <class Window>
    friend LRESULT CALLBACK WindowProcOf(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) noexcept;
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void ActivateMainForm();

    HWND mainForm_ = nullptr;
    HICON smallIcon_ = nullptr;
};
