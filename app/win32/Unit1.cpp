// The main window's layout, its focus rule and its one action.
#include "Unit1.h"

#include "Accessibility.h"
#include "ExceptionDisplay.h"
#include "SystemMenu.h"
#include "WindowClass.h"
#include "WindowRules.h"
#include "rangefile/RangeFile.h"
#include "rangefile/Utf16.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr wchar_t ClassName[] = L"TForm1";
constexpr int SpeedButton1Id = 1;
// A dialog frame: a caption bar with the close box only and no icon, and a fixed size.
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD ExStyle = WS_EX_DLGMODALFRAME;

// Whether every character of text has a glyph in the font.
bool HasGlyphs(HFONT font, const std::wstring& text) {
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ oldFont = SelectObject(screen, font);
    std::vector<WORD> glyphs(text.size());
    const bool found = GetGlyphIndicesW(screen, text.c_str(), static_cast<int>(text.size()),
                                        glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR &&
                       std::find(glyphs.begin(), glyphs.end(), 0xFFFF) == glyphs.end();
    SelectObject(screen, oldFont);
    ReleaseDC(nullptr, screen);
    return found;
}

// "MS Sans Serif", 11 pixels high at 96 pixels per inch, at the given resolution, in the
// default character set. Where that is a bitmap font of a code page without Cyrillic, it can't
// show the button's caption: then the Cyrillic character set of the same face is taken.
HFONT CreateFormFont(const std::wstring& caption, int dpi) {
    const int height = -MulDiv(11, dpi, 96);
    const auto create = [height](BYTE charset) {
        return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    };
    const HFONT font = create(DEFAULT_CHARSET);
    if (HasGlyphs(font, caption))
        return font;
    DeleteObject(font);
    return create(RUSSIAN_CHARSET);
}

// The resolution the program starts at: the primary monitor's.
int ScreenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// A function of user32.dll that older Windows lack; nullptr there.
template <typename Function> Function User32Function(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// The resolution of the monitor a window is on. Windows before 10 have one resolution for all.
int WindowDpi(HWND window) {
    using GetForWindow = UINT(WINAPI*)(HWND);
    static const auto getForWindow = User32Function<GetForWindow>("GetDpiForWindow");
    return getForWindow ? static_cast<int>(getForWindow(window)) : ScreenDpi();
}

shell::TPoint DesktopCentre(shell::TSize outer) {
    return shell::DesktopCentre(
        {GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)}, outer);
}

// The outer size of a window with this client size, frame and caption at the given resolution.
// Windows before 10 have no per-resolution call: there a window has one resolution only.
shell::TSize OuterSize(shell::TSize client, int dpi) {
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustForDpi>("AdjustWindowRectExForDpi");
    RECT outer{0, 0, client.Width, client.Height};
    if (adjustForDpi)
        adjustForDpi(&outer, Style, FALSE, ExStyle, static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&outer, Style, FALSE, ExStyle);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

// The button's caption as Windows takes it, made once.
const std::wstring& ButtonCaption() {
    static const std::wstring caption = rangefile::Utf8ToUtf16Shown(shell::SpeedButton1Caption);
    return caption;
}

// The height of "0" in the font, which the layout scales by.
int TextHeight(HFONT font) {
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ oldFont = SelectObject(screen, font);
    SIZE size{};
    GetTextExtentPoint32W(screen, L"0", 1, &size);
    SelectObject(screen, oldFont);
    ReleaseDC(nullptr, screen);
    return size.cy;
}

} // namespace

TForm1::TForm1(HWND owner) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // No class icon: a dialog frame's caption shows none, and the taskbar shows the application
    // window's. (Wine would draw a class icon into the caption.)
    RegisterWindowClass<TForm1>(ClassName, 0, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    const int dpi = ScreenDpi();
    const Layout layout = LayOut(dpi);
    const shell::TPoint topLeft = DesktopCentre(layout.outer);
    CreateWindowExW(ExStyle, ClassName, L"Vantrel", Style, topLeft.X, topLeft.Y, layout.outer.Width,
                    layout.outer.Height, owner, nullptr, instance, this);
    // The system menu offers only Move and Close.
    KeepSystemMenuCommands(Handle, {SC_MOVE, SC_CLOSE});
    Memo1.Create(Handle, layout.memo, font_);
    SpeedButton1.Create(Handle, SpeedButton1Id, layout.button, font_, ButtonCaption().c_str());
    // Only screen readers see these: nothing on screen changes.
    SetAccessibleText(Memo1.Handle, shell::Memo1AccessibleName, shell::Memo1AccessibleDescription);
    SetAccessibleText(SpeedButton1.Handle, shell::SpeedButton1Caption,
                      shell::SpeedButton1AccessibleDescription);
    // Centred on a monitor of another resolution than the primary one, the window is laid out
    // for that monitor, and centred again in its new size.
    const int windowDpi = WindowDpi(Handle);
    if (Handle && windowDpi != dpi) {
        ChangeDpi(windowDpi, RECT{});
        RECT outer;
        GetWindowRect(Handle, &outer);
        const shell::TPoint centre =
            DesktopCentre({outer.right - outer.left, outer.bottom - outer.top});
        SetWindowPos(Handle, nullptr, centre.X, centre.Y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

TForm1::Layout TForm1::LayOut(int dpi) {
    font_ = CreateFormFont(ButtonCaption(), dpi);
    const int textHeight = TextHeight(font_);
    const shell::TSize client = shell::ScaleToTextHeight(shell::FormClientSize, textHeight);
    return {client, OuterSize(client, dpi),
            shell::ScaleToTextHeight(shell::Memo1Bounds, textHeight),
            shell::ScaleToTextHeight(shell::SpeedButton1Bounds, textHeight)};
}

// Moved to a monitor of another resolution: the window is laid out anew from the text height
// there, at the top left that the system suggests.
void TForm1::ChangeDpi(int dpi, const RECT& suggested) {
    const HFONT oldFont = font_;
    const Layout layout = LayOut(dpi);
    SetWindowPos(Handle, nullptr, suggested.left, suggested.top, layout.outer.Width,
                 layout.outer.Height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Where the frame did not take the size the system gave for this resolution (Wine draws it
    // at one resolution only), the client area keeps its size all the same.
    RECT client;
    GetClientRect(Handle, &client);
    const shell::TSize wanted{layout.client.Width - client.right,
                              layout.client.Height - client.bottom};
    if (wanted.Width != 0 || wanted.Height != 0)
        SetWindowPos(Handle, nullptr, 0, 0, layout.outer.Width + wanted.Width,
                     layout.outer.Height + wanted.Height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Memo1.Place(layout.memo, font_);
    SpeedButton1.Place(layout.button, font_);
    DeleteObject(oldFont);
}

TForm1::~TForm1() {
    if (Handle)
        DestroyWindow(Handle);
    DeleteObject(font_);
}

LRESULT TForm1::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        // Whenever the window is active, the memo has the focus.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
            SetFocus(Memo1.Handle);
        return 0;
    case WM_SETFOCUS:
        SetFocus(Memo1.Handle);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == SpeedButton1Id && HIWORD(wParam) == BN_CLICKED) {
            RunShowingExceptions(Handle, [this] { SpeedButton1Click(SpeedButton1.Handle); });
            return 0;
        }
        break;
    case WM_DPICHANGED:
        ChangeDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_DESTROY:
        // The main window: closing it ends the program, nothing saved, nothing asked.
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

void TForm1::SpeedButton1Click([[maybe_unused]] HWND Sender) {
    rangefile::WriteRangeText(Memo1.Utf8Text());
}
