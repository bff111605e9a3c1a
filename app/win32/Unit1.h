// The main window: an edit area for the range list and one button that writes the range file.
#pragma once

#include "TMemo.h"
#include "TSpeedButton.h"

#include <windows.h>

class TForm1 {
public:
    // Creates the window, hidden, centred on the whole desktop; Show puts it on screen.
    TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;
    ~TForm1();

    // Shows the window in the state the launcher asked for: maximised, or minimised without
    // activation; anything else shows it normally.
    void Show(int launcherShowCommand);

    HWND Handle = nullptr;
    TMemo Memo1;
    TSpeedButton SpeedButton1;

    void SpeedButton1Click(HWND Sender);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam,
                                       LPARAM lParam) noexcept;
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    HFONT font_ = nullptr;
};
