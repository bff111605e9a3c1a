// A flat button of our own window class, which never takes the focus: only its caption at rest,
// a raised 1-pixel frame under the pointer, a sunken frame with the caption moved by one pixel
// while held down on it, the raised frame while held with the pointer off it. It clicks on
// release of the left button over it, by sending WM_COMMAND with BN_CLICKED to its parent. The
// class has no CS_DBLCLKS, so a double click arrives as two presses.
#pragma once

#include "WindowRules.h"

#include <windows.h>

class TSpeedButton {
public:
    HWND Handle = nullptr;

    void Create(HWND parent, int id, shell::TBounds bounds, HFONT font, const wchar_t* caption);
    // Moves the button and gives it the font: when the resolution changes.
    void Place(shell::TBounds bounds, HFONT font);

private:
    template <class Window>
    friend LRESULT CALLBACK WindowProcOf(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) noexcept;
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    bool PointerOn(LPARAM lParam) const;
    void Hover();
    void Paint();
    void Redraw() const { InvalidateRect(Handle, nullptr, FALSE); }

    HFONT font_ = nullptr;
    bool hot_ = false;    // the pointer is over the button
    bool held_ = false;   // the left button went down on it and has not come up
    bool heldOn_ = false; // held, and the pointer is on it
};
