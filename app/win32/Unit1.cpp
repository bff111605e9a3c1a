// The main window's layout, its focus rule and its one action.
#include "Unit1.h"

#include "ExceptionDisplay.h"
#include "SystemMenu.h"
#include "WindowClass.h"
#include "WindowRules.h"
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

// "MS Sans Serif", 11 pixels high at 96 pixels per inch, following the screen's resolution, in
// the default character set. Where that is a bitmap font of a code page without Cyrillic, it
// can't show the button's caption: then the Cyrillic character set of the same face is taken.
HFONT CreateFormFont(const std::wstring& caption) {
    const HDC screen = GetDC(nullptr);
    const int height = -MulDiv(11, GetDeviceCaps(screen, LOGPIXELSY), 96);
    ReleaseDC(nullptr, screen);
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

TForm1::TForm1(HWND owner)
    : font_(CreateFormFont(rangefile::Utf8ToUtf16Shown(shell::SpeedButton1Caption))) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // The class icon is the program's, for anything that asks the window itself: the caption bar
    // shows none with a dialog frame, and the taskbar shows the application window's.
    RegisterWindowClass<TForm1>(ClassName, 0, LoadIconW(instance, L"MAINICON"),
                                reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));

    const int textHeight = TextHeight(font_);
    const shell::TSize client = shell::ScaleToTextHeight(shell::FormClientSize, textHeight);
    RECT outer{0, 0, client.Width, client.Height};
    AdjustWindowRectEx(&outer, Style, FALSE, ExStyle);
    const shell::TSize outerSize{outer.right - outer.left, outer.bottom - outer.top};
    const shell::TPoint topLeft = shell::DesktopCentre(
        {GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)}, outerSize);

    CreateWindowExW(ExStyle, ClassName, L"Vantrel", Style, topLeft.X, topLeft.Y, outerSize.Width,
                    outerSize.Height, owner, nullptr, instance, this);
    // The system menu offers only Move and Close.
    KeepSystemMenuCommands(Handle, {SC_MOVE, SC_CLOSE});
    Memo1.Create(Handle, shell::ScaleToTextHeight(shell::Memo1Bounds, textHeight), font_);
    SpeedButton1.Create(Handle, SpeedButton1Id,
                        shell::ScaleToTextHeight(shell::SpeedButton1Bounds, textHeight), font_,
                        rangefile::Utf8ToUtf16Shown(shell::SpeedButton1Caption).c_str());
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
    shell::WriteMemoText(Memo1.Utf8Text());
}
