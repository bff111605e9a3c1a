// The flat button's window class: its mouse handling and painting.
#include "TSpeedButton.h"

#include "WindowClass.h"

#include <iterator>

namespace {

constexpr wchar_t ClassName[] = L"TSpeedButton";

} // namespace

void TSpeedButton::Create(HWND parent, int id, shell::TBounds bounds, HFONT font,
                          const wchar_t* caption) {
    RegisterWindowClass<TSpeedButton>(ClassName, CS_HREDRAW | CS_VREDRAW);
    font_ = font;
    Handle = CreateWindowExW(0, ClassName, caption, WS_CHILD | WS_VISIBLE, bounds.Left, bounds.Top,
                             bounds.Width, bounds.Height, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             GetModuleHandleW(nullptr), this);
}

void TSpeedButton::Place(shell::TBounds bounds, HFONT font) {
    SetWindowPos(Handle, nullptr, bounds.Left, bounds.Top, bounds.Width, bounds.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

bool TSpeedButton::PointerOn(LPARAM lParam) const {
    RECT client;
    GetClientRect(Handle, &client);
    const POINT pointer{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return PtInRect(&client, pointer) != FALSE;
}

void TSpeedButton::Hover() {
    hot_ = true;
    TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, Handle, 0};
    TrackMouseEvent(&leave);
    Redraw();
}

LRESULT TSpeedButton::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        if (!hot_)
            Hover();
        if (held_ && PointerOn(lParam) != heldOn_) {
            heldOn_ = !heldOn_;
            Redraw();
        }
        return 0;
    case WM_MOUSELEAVE:
        hot_ = false;
        Redraw();
        return 0;
    case WM_LBUTTONDOWN:
        // The button takes the mouse until the release, but never the keyboard focus.
        SetCapture(Handle);
        held_ = heldOn_ = true;
        Redraw();
        return 0;
    case WM_LBUTTONUP: {
        if (!held_)
            return 0;
        const bool click = PointerOn(lParam);
        held_ = heldOn_ = hot_ = false;
        ReleaseCapture();
        if (click)
            Hover();
        Redraw();
        if (click)
            SendMessageW(GetParent(Handle), WM_COMMAND,
                         MAKEWPARAM(GetDlgCtrlID(Handle), BN_CLICKED),
                         reinterpret_cast<LPARAM>(Handle));
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the mouse while the button was held: the press is cancelled.
        if (held_) {
            held_ = heldOn_ = false;
            Redraw();
        }
        return 0;
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            Redraw();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    default:
        return DefWindowProcW(Handle, message, wParam, lParam);
    }
}

void TSpeedButton::Paint() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(Handle, &paint);
    RECT client;
    GetClientRect(Handle, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const bool sunken = held_ && heldOn_;
    if (sunken)
        DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
    else if (hot_ || held_)
        DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);

    wchar_t caption[64];
    const int length = GetWindowTextW(Handle, caption, static_cast<int>(std::size(caption)));
    RECT text = client;
    if (sunken)
        OffsetRect(&text, 1, 1);
    const HGDIOBJ oldFont = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, caption, length, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    EndPaint(Handle, &paint);
}
