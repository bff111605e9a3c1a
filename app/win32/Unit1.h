// The main window: an edit area for the range list and one button that writes the range file.
#pragma once

#include "TMemo.h"
#include "TSpeedButton.h"

#include <windows.h>

class TForm1 {
public:
    // Creates the window, hidden, centred on the whole desktop and owned by `owner` (the
    // application window, which shows it), laid out at the primary monitor's resolution.
    explicit TForm1(HWND owner);
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;
    ~TForm1();

    HWND Handle = nullptr;
    TMemo Memo1;
    TSpeedButton SpeedButton1;

    void SpeedButton1Click(HWND Sender);

private:
    template <class Window>
    friend LRESULT CALLBACK WindowProcOf(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) noexcept;
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    // The window's client and outer sizes and its components' bounds at a resolution; makes the
    // font for it (the caller deletes the one before).
    struct Layout {
        shell::TSize client;
        shell::TSize outer;
        shell::TBounds memo;
        shell::TBounds button;
    };
    Layout LayOut(int dpi);
    void ChangeDpi(int dpi, const RECT& suggested);

    HFONT font_ = nullptr;
};
