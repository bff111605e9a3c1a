// The edit area's control, keys and text.
#include "TMemo.h"

#include "rangefile/Utf16.h"

namespace {

WNDPROC editWindowProc = nullptr;

// Ctrl+A, the character 1, selects all the text: the old edit control would beep instead.
constexpr WPARAM CtrlA = 1;

// Tab would type a tab character; with no other control to take the focus, it does nothing.
LRESULT CALLBACK MemoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_CHAR && wParam == L'\t')
        return 0;
    if (message == WM_CHAR && wParam == CtrlA) {
        SendMessageW(window, EM_SETSEL, 0, -1);
        return 0;
    }
    return CallWindowProcW(editWindowProc, window, message, wParam, lParam);
}

} // namespace

void TMemo::Create(HWND parent, shell::TBounds bounds, HFONT font) {
    Handle = CreateWindowExW(0, L"EDIT", L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
                                 ES_WANTRETURN | ES_LEFT,
                             bounds.Left, bounds.Top, bounds.Width, bounds.Height, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    editWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MemoWindowProc)));
    // The default limit of about 32,000 characters is far too small for a pasted list.
    SendMessageW(Handle, EM_SETLIMITTEXT, 0, 0);
    Place(bounds, font);
}

void TMemo::Place(shell::TBounds bounds, HFONT font) {
    SetWindowPos(Handle, nullptr, bounds.Left, bounds.Top, bounds.Width, bounds.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The font brings margins of its own; the text starts exactly at the 2-pixel margin, which the
    // control paints in its own colour because it lies outside the formatting rectangle.
    SendMessageW(Handle, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
    RECT text{0, 0, bounds.Width, bounds.Height};
    InflateRect(&text, -shell::MemoMargin, -shell::MemoMargin);
    SendMessageW(Handle, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&text));
}

std::string TMemo::Utf8Text() const {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(Handle)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(Handle, text.data(), static_cast<int>(text.size()))));
    return rangefile::Utf16ToUtf8(text);
}
