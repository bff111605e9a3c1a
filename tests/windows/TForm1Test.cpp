// The Win32 window in-process under Wine, driven the way the window system drives it
// (InputDriver.h): its layout, presses, boxes, edits, look and accessibility, and the real program
// started as a launcher starts it.
#include "Accessibility.h"
#include "ExceptionDisplay.h"
#include "InputDriver.h"
#include "Process.h"
#include "RangeSamples.h"
#include "TApplication.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "WindowRules.h"
#include "rangefile/RangeFile.h"
#include "rangefile/Utf16.h"
#include "shell/PressRows.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <oleacc.h>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace inputdriver;
using testsupport::RowName;

const std::string OneRecordFile = [] {
    const testsupport::Bytes bytes =
        testsupport::HexBytes(std::string(testsupport::OneRecordFileHex));
    return std::string(bytes.begin(), bytes.end());
}();
const std::wstring Range(testsupport::SampleRange.begin(), testsupport::SampleRange.end());

std::string ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<no file>";
}

// Every test needs Wine's X display, and works in a scratch working directory of its own.
class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        wchar_t display[256];
        ASSERT_NE(GetEnvironmentVariableW(L"DISPLAY", display, 256), 0u)
            << "the window tests need an X display: set DISPLAY (tools/test.sh starts Xvfb)";
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("vantrel-win32-" + std::to_string(GetCurrentProcessId()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }

    void TearDown() override {
        Pump();
        EXPECT_TRUE(ThreadWindows().empty());
        if (old_.empty())
            return;
        fs::current_path(old_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    static std::string RangeFile() { return ReadWholeFile(rangefile::RangeFileName); }

private:
    fs::path old_;
    fs::path dir_;
};

class TForm1Test : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure())
            return;
        application_ = std::make_unique<TApplication>();
        ASSERT_NE(application_->Handle, nullptr) << "no window: is the X display reachable?";
        form_ = std::make_unique<TForm1>(application_->Handle);
        ASSERT_NE(form_->Handle, nullptr);
        application_->ShowMainForm(form_->Handle, SW_SHOWNORMAL);
        SetForegroundWindow(form_->Handle);
        Pump();
        ASSERT_EQ(GetActiveWindow(), form_->Handle);
        ASSERT_EQ(GetFocus(), form_->Memo1.Handle);
    }

    void TearDown() override {
        form_.reset();
        application_.reset();
        WindowTest::TearDown();
    }

    TApplication& Application() { return *application_; }
    TForm1& Form() { return *form_; }
    std::wstring MemoText() { return TextOf(form_->Memo1.Handle); }

    void Press() {
        MoveTo(CentreOf(form_->SpeedButton1.Handle));
        SendInputs({MouseInput(MOUSEEVENTF_LEFTDOWN), MouseInput(MOUSEEVENTF_LEFTUP)});
    }

    // The font of both components and the layout scaled by its text height.
    void ExpectLaidOutWithFontHeight(LONG height) {
        const HWND form = form_->Handle;
        const auto font =
            reinterpret_cast<HFONT>(SendMessageW(form_->Memo1.Handle, WM_GETFONT, 0, 0));
        LOGFONTW logFont{};
        GetObjectW(font, sizeof logFont, &logFont);
        EXPECT_EQ(std::wstring(logFont.lfFaceName), L"MS Sans Serif");
        EXPECT_EQ(logFont.lfHeight, height);
        EXPECT_EQ(SendMessageW(form_->SpeedButton1.Handle, WM_GETFONT, 0, 0),
                  reinterpret_cast<LRESULT>(font));
        const HDC screen = GetDC(nullptr);
        const HGDIOBJ old = SelectObject(screen, font);
        SIZE zero{};
        GetTextExtentPoint32W(screen, L"0", 1, &zero);
        SelectObject(screen, old);
        ReleaseDC(nullptr, screen);

        const auto bounds = [form](HWND child) {
            RECT rect;
            GetWindowRect(child, &rect);
            MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rect), 2);
            return shell::TBounds{rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top};
        };
        RECT client;
        GetClientRect(form, &client);
        EXPECT_EQ((shell::TSize{client.right, client.bottom}),
                  shell::ScaleToTextHeight(shell::FormClientSize, zero.cy));
        EXPECT_EQ(bounds(form_->Memo1.Handle),
                  shell::ScaleToTextHeight(shell::Memo1Bounds, zero.cy));
        EXPECT_EQ(bounds(form_->SpeedButton1.Handle),
                  shell::ScaleToTextHeight(shell::SpeedButton1Bounds, zero.cy));
    }

    void ExpectFocusInTheMemo() {
        EXPECT_EQ(GetActiveWindow(), form_->Handle);
        EXPECT_EQ(GetFocus(), form_->Memo1.Handle);
    }

private:
    std::unique_ptr<TApplication> application_;
    std::unique_ptr<TForm1> form_;
};

TEST_F(TForm1Test, IsAFixedDialogCentredOnTheDesktop) {
    const HWND form = Form().Handle;
    EXPECT_EQ(TextOf(form), L"Vantrel");
    const LONG style = GetWindowLongW(form, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_TRUE(GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    EXPECT_EQ(SendMessageW(form, WM_GETICON, ICON_BIG, 0), 0) << "the caption bar shows an icon";
    EXPECT_EQ(GetClassLongPtrW(form, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);

    ExpectLaidOutWithFontHeight(-11);
    RECT outer;
    GetWindowRect(form, &outer);
    const shell::TPoint centred = shell::DesktopCentre(
        {GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)},
        {outer.right - outer.left, outer.bottom - outer.top});
    EXPECT_EQ((shell::TPoint{outer.left, outer.top}), centred);

    const HWND memo = Form().Memo1.Handle;
    EXPECT_EQ(ClassOf(memo), L"Edit");
    const LONG memoStyle = GetWindowLongW(memo, GWL_STYLE);
    EXPECT_TRUE(memoStyle & ES_MULTILINE);
    EXPECT_EQ(memoStyle & (WS_VSCROLL | WS_HSCROLL | WS_BORDER | ES_AUTOHSCROLL), 0)
        << "scroll bars, a border or no word wrap";
    RECT memoClient, textArea;
    GetClientRect(memo, &memoClient);
    SendMessageW(memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&textArea));
    EXPECT_EQ(textArea.left, 2);
    EXPECT_EQ(textArea.top, 2);
    EXPECT_EQ(textArea.right, memoClient.right - 2);
    EXPECT_GE(SendMessageW(memo, EM_GETLIMITTEXT, 0, 0), 10'000'000);
    EXPECT_TRUE(MemoText().empty());

    EXPECT_EQ(ClassOf(Form().SpeedButton1.Handle), L"TSpeedButton");
    EXPECT_EQ(TextOf(Form().SpeedButton1.Handle), L"\u041E\u043E\u043E\u043F");
    // Every letter of the caption has a glyph in the font it is drawn in.
    const auto font =
        reinterpret_cast<HFONT>(SendMessageW(Form().SpeedButton1.Handle, WM_GETFONT, 0, 0));
    const HDC dc = GetDC(Form().SpeedButton1.Handle);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    WORD glyphs[4];
    ASSERT_EQ(
        GetGlyphIndicesW(dc, L"\u041E\u043E\u043E\u043F", 4, glyphs, GGI_MARK_NONEXISTING_GLYPHS),
        4u);
    SelectObject(dc, oldFont);
    ReleaseDC(Form().SpeedButton1.Handle, dc);
    EXPECT_EQ(std::count(std::begin(glyphs), std::end(glyphs), 0xFFFF), 0);
}

TEST_F(TForm1Test, SystemMenuOffersOnlyMoveAndClose) {
    const HMENU menu = GetSystemMenu(Form().Handle, FALSE);
    std::set<UINT> commands;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR))
            commands.insert(GetMenuItemID(menu, i));
    EXPECT_EQ(commands, (std::set<UINT>{SC_MOVE, SC_CLOSE}));
}

class PressWritesTheFile : public TForm1Test,
                           public testing::WithParamInterface<pressrows::PressRow> {};

TEST_P(PressWritesTheFile, WithoutABox) {
    const std::wstring typed = rangefile::Utf8ToUtf16Shown(GetParam().typed);
    Type(typed);
    BoxCloser closer;
    Press();
    EXPECT_TRUE(closer.Shown().empty());
    const testsupport::Bytes file = testsupport::HexBytes(std::string(GetParam().file));
    EXPECT_EQ(RangeFile(), std::string(file.begin(), file.end()));
    std::wstring shown = typed;
    for (std::size_t at = 0; (at = shown.find(L'\n', at)) != std::wstring::npos; at += 2)
        shown.insert(at, 1, L'\r');
    EXPECT_EQ(MemoText(), shown);
    ExpectFocusInTheMemo();
}

INSTANTIATE_TEST_SUITE_P(Rows, PressWritesTheFile, testing::ValuesIn(pressrows::PressRows),
                         RowName{});

struct FailRow {
    std::string name;
    std::wstring typed;
    std::wstring message;
};

class FailingPress : public TForm1Test, public testing::WithParamInterface<FailRow> {};

TEST_P(FailingPress, ShowsOneBoxAndKeepsTheOldFileAndTheText) {
    std::ofstream(rangefile::RangeFileName, std::ios::binary) << "old";
    Type(GetParam().typed);
    const std::wstring typed = MemoText();
    BoxCloser closer;
    Press();

    ASSERT_EQ(closer.Shown().size(), 1u);
    const ShownBox& box = closer.Shown().front();
    EXPECT_EQ(box.text, GetParam().message);
    EXPECT_EQ(box.caption, L"");
    EXPECT_TRUE(box.errorIcon);
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    EXPECT_EQ(box.owner, Form().Handle);
    EXPECT_TRUE(box.insideWorkArea);
    EXPECT_EQ(box.enabled,
              (std::map<HWND, bool>{{Form().Handle, false}, {Application().Handle, false}}))
        << "a window of the program took input while the box showed";
    EXPECT_EQ(RangeFile(), "old");
    EXPECT_EQ(MemoText(), typed);
    EXPECT_TRUE(IsWindowVisible(Form().Handle));
    EXPECT_TRUE(IsWindowEnabled(Form().Handle));
    EXPECT_TRUE(IsWindowEnabled(Application().Handle));
    ExpectFocusInTheMemo();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailingPress,
    testing::Values(
        FailRow{"two_breaks_at_the_end", L"10.0.0.1-10.0.0.9\n\n",
                L"'' is not a valid integer value."},
        FailRow{"non_ascii_text_as_typed", L"10.0.0.1-10.0.0.\u042B",
                L"'\u042B' is not a valid integer value."},
        FailRow{"no_break_space_is_not_a_space", L"10.0.0.1-\u00A010.0.0.2",
                L"'\u00A010' is not a valid integer value."},
        FailRow{"right_to_left_override_escaped", L"10.0.0.1-10.0.0.\u202E9",
                L"'\\xE2\\x80\\xAE9' is not a valid integer value."},
        FailRow{"backslash_stays_single", L"10.0.0.1-10.0.0.\\",
                L"'\\' is not a valid integer value."},
        FailRow{"long_text_cut_after_64_characters", L"10.0.0.1-10.0.0." + std::wstring(100, L'x'),
                L"'" + std::wstring(64, L'x') + L"\u2026' is not a valid integer value."}),
    RowName{});

struct WideBoxRow {
    std::string name;
    std::wstring typed;
    std::string message;
    std::wstring text;

    friend void PrintTo(const WideBoxRow& row, std::ostream* os) { *os << row.name; }
};

class ErrorBoxOfWideText : public TForm1Test, public testing::WithParamInterface<WideBoxRow> {};

// However wide the text, the box lies inside the work area: runs wider than the screen allows
// show broken into lines, with nothing else changed. tests/windows/small-screen.sh runs these on
// a 640x480 screen too (VANTREL_TEST_SCREEN names the size it must have).
TEST_P(ErrorBoxOfWideText, FitsTheWorkArea) {
    wchar_t screen[32] = L"";
    if (GetEnvironmentVariableW(L"VANTREL_TEST_SCREEN", screen, 32) > 0) {
        EXPECT_EQ(std::to_wstring(GetSystemMetrics(SM_CXSCREEN)) + L"x" +
                      std::to_wstring(GetSystemMetrics(SM_CYSCREEN)),
                  screen);
    }
    Type(GetParam().typed);
    BoxCloser closer;
    if (GetParam().message.empty())
        Press();
    else
        ShowExceptionMessage(Form().Handle, GetParam().message);
    Pump();
    ASSERT_EQ(closer.Shown().size(), 1u);
    const ShownBox& box = closer.Shown().front();
    EXPECT_TRUE(box.insideWorkArea) << "the box lies at " << box.frame.left << "," << box.frame.top
                                    << ", " << box.frame.right - box.frame.left << " wide";
    std::wstring unbroken = box.text;
    std::erase(unbroken, L'\n');
    EXPECT_EQ(unbroken, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ErrorBoxOfWideText,
    testing::Values(
        WideBoxRow{"bad_line_of_wide_letters", L"10.0.0.1-10.0.0." + std::wstring(100, L'W'), "",
                   L"'" + std::wstring(64, L'W') + L"\u2026' is not a valid integer value."},
        WideBoxRow{"message_of_one_wide_run", L"", std::string(300, 'W'), std::wstring(300, L'W')}),
    RowName{});

TEST_F(TForm1Test, FileErrorIsShown) {
    fs::create_directory(rangefile::RangeFileName);
    BoxCloser closer;
    Press();
    ASSERT_EQ(closer.Shown().size(), 1u);
    EXPECT_EQ(closer.Shown().front().text, L"File access denied.");
    ExpectFocusInTheMemo();
}

struct NoPressRow {
    std::string name;
    DWORD down;
    DWORD up;
    bool moveOff;
};

class PressThatDoesNotCount : public TForm1Test, public testing::WithParamInterface<NoPressRow> {};

TEST_P(PressThatDoesNotCount, RunsNothing) {
    ClickCounter clicks;
    const POINT centre = CentreOf(Form().SpeedButton1.Handle);
    MoveTo(centre);
    SendInputs({MouseInput(GetParam().down)});
    if (GetParam().moveOff)
        MoveTo({centre.x, centre.y - 20});
    SendInputs({MouseInput(GetParam().up)});
    // A right click on the memo would open its menu; on the button it opens none.
    EXPECT_EQ(clicks.Count(), 0);
    EXPECT_EQ(RangeFile(), "<no file>");
    ExpectFocusInTheMemo();
}

INSTANTIATE_TEST_SUITE_P(Rows, PressThatDoesNotCount,
                         testing::Values(NoPressRow{"left_moved_off_before_release",
                                                    MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, true},
                                         NoPressRow{"right_click", MOUSEEVENTF_RIGHTDOWN,
                                                    MOUSEEVENTF_RIGHTUP, false},
                                         NoPressRow{"middle_click", MOUSEEVENTF_MIDDLEDOWN,
                                                    MOUSEEVENTF_MIDDLEUP, false}),
                         RowName{});

TEST_F(TForm1Test, DoubleClickIsTwoPresses) {
    Type(Range);
    ClickCounter clicks;
    MoveTo(CentreOf(Form().SpeedButton1.Handle));
    SendInputs({MouseInput(MOUSEEVENTF_LEFTDOWN), MouseInput(MOUSEEVENTF_LEFTUP),
                MouseInput(MOUSEEVENTF_LEFTDOWN), MouseInput(MOUSEEVENTF_LEFTUP)});
    EXPECT_EQ(clicks.Count(), 2);
    EXPECT_EQ(RangeFile(), OneRecordFile);
}

TEST_F(TForm1Test, ButtonNeverTakesTheFocus) {
    MoveTo(CentreOf(Form().SpeedButton1.Handle));
    SendInputs({MouseInput(MOUSEEVENTF_LEFTDOWN)});
    EXPECT_EQ(GetFocus(), Form().Memo1.Handle);
    SendInputs({MouseInput(MOUSEEVENTF_LEFTUP)});
    ExpectFocusInTheMemo();
    Type(L"1");
    EXPECT_EQ(MemoText(), L"1");
}

// The edit control's own menu, with the system's edit commands.
TEST_F(TForm1Test, RightClickInTheMemoOpensTheSystemsEditMenu) {
    std::vector<std::set<UINT>> menus;
    ModalWatcher closer(L"#32768", [&menus](HWND window) {
        const auto menu = reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0));
        std::set<UINT> commands;
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            commands.insert(GetMenuItemID(menu, i));
        menus.push_back(commands);
        EndMenu();
    });
    MoveTo(CentreOf(Form().Memo1.Handle));
    SendInputs({MouseInput(MOUSEEVENTF_RIGHTDOWN), MouseInput(MOUSEEVENTF_RIGHTUP)});
    ASSERT_EQ(menus.size(), 1u);
    for (const UINT command :
         std::initializer_list<UINT>{WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR, EM_SETSEL})
        EXPECT_TRUE(menus.front().contains(command)) << "no command " << command;
    ExpectFocusInTheMemo();
}

TEST_F(TForm1Test, TabTypesNothingAndKeepsTheFocus) {
    Type(L"1.2");
    PressKeys({VK_TAB});
    PressKeys({VK_SHIFT, VK_TAB});
    EXPECT_EQ(MemoText(), L"1.2");
    ExpectFocusInTheMemo();
}

TEST_F(TForm1Test, CtrlASelectsAllTheText) {
    Type(L"10.0.0.1-10.0.0.2\n10.0.0.3");
    SendMessageW(Form().Memo1.Handle, EM_SETSEL, 0, 0);
    PressKeys({VK_CONTROL, 'A'});
    DWORD start = 1, end = 0;
    SendMessageW(Form().Memo1.Handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, MemoText().size());
    EXPECT_EQ(MemoText(), L"10.0.0.1-10.0.0.2\r\n10.0.0.3");
}

// The program's manifest, which this test program carries too, is honoured: the window lays
// itself out per monitor, and its controls come from Common Controls 6.
TEST_F(TForm1Test, RunsPerMonitorDpiAwareWithCommonControls6) {
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
    // The program's activation context sends comctl32.dll to Common Controls 6, whose edit
    // control the memo is on Windows.
    ACTCTX_SECTION_KEYED_DATA found{};
    found.cbSize = sizeof found;
    EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                         L"comctl32.dll", &found));
}

// Moved to a monitor at 144 pixels per inch, the window takes the font at that resolution and
// lays itself out by its text height, where the system suggests.
TEST_F(TForm1Test, LaysItselfOutAgainWhenTheResolutionChanges) {
    RECT suggested;
    GetWindowRect(Form().Handle, &suggested);
    OffsetRect(&suggested, 10, 20);
    SendMessageW(Form().Handle, WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    ExpectLaidOutWithFontHeight(-17);
    RECT outer;
    GetWindowRect(Form().Handle, &outer);
    EXPECT_EQ(outer.left, suggested.left);
    EXPECT_EQ(outer.top, suggested.top);
    Type(Range);
    Press();
    EXPECT_EQ(RangeFile(), OneRecordFile);
}

// How many pixels of the caption bar show the icon's dark red.
int IconPixelsInTheCaption(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    RECT outer;
    GetWindowRect(window, &outer);
    POINT clientTop{0, 0};
    ClientToScreen(window, &clientTop);
    const HDC dc = GetWindowDC(window);
    int found = 0;
    for (LONG y = 0; y < clientTop.y - outer.top; ++y)
        for (LONG x = 0; x < outer.right - outer.left; ++x) {
            const COLORREF colour = GetPixel(dc, x, y);
            found += GetRValue(colour) >= 96 && GetRValue(colour) <= 160 &&
                     GetGValue(colour) < 32 && GetBValue(colour) < 32;
        }
    ReleaseDC(window, dc);
    return found;
}

// A dialog frame's caption shows no icon, as the system draws it; the same caption with the
// icon set shows it, which proves the pixels are read where it would be.
TEST_F(TForm1Test, CaptionShowsNoIcon) {
    EXPECT_EQ(IconPixelsInTheCaption(Form().Handle), 0);
    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    SendMessageW(Form().Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    EXPECT_GT(IconPixelsInTheCaption(Form().Handle), 0);
    SendMessageW(Form().Handle, WM_SETICON, ICON_SMALL, 0);
}

// 5,025 characters: wrapped on screen, longer than 4,096, and still one line.
// What a screen reader asks the controls for. The names and descriptions are annotations that
// the system's accessibility service keeps and hands to screen readers. Wine's service is a stub
// that refuses them (E_NOTIMPL), so under Wine the refusal is what shows, beside what Wine does
// read: the button's name is its caption, and it has no keyboard shortcut. Nothing visible
// changes.
TEST_F(TForm1Test, ComponentsHaveAccessibleNamesAndDescriptions) {
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    EXPECT_EQ(SetAccessibleText(Form().Memo1.Handle, shell::Memo1AccessibleName,
                                shell::Memo1AccessibleDescription),
              !wine);
    EXPECT_EQ(SetAccessibleText(Form().SpeedButton1.Handle, shell::SpeedButton1Caption,
                                shell::SpeedButton1AccessibleDescription),
              !wine);
    const auto read = [](HWND control, auto property) {
        IAccessible* accessible = nullptr;
        std::wstring text = L"<none>";
        if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                              IID_IAccessible,
                                              reinterpret_cast<void**>(&accessible))))
            return text;
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR value = nullptr;
        if ((accessible->*property)(self, &value) == S_OK && value)
            text = value;
        SysFreeString(value);
        accessible->Release();
        return text;
    };
    const std::wstring caption = L"\u041E\u043E\u043E\u043F";
    EXPECT_EQ(read(Form().SpeedButton1.Handle, &IAccessible::get_accName), caption);
    EXPECT_EQ(read(Form().SpeedButton1.Handle, &IAccessible::get_accKeyboardShortcut), L"<none>");
    EXPECT_EQ(TextOf(Form().SpeedButton1.Handle), caption);
}

TEST_F(TForm1Test, LongLineIsOneRecord) {
    Paste(Form().Handle, std::wstring(5000, L' ') + Range);
    EXPECT_EQ(MemoText().size(), 5025u);
    EXPECT_GT(SendMessageW(Form().Memo1.Handle, EM_GETLINECOUNT, 0, 0), 1);
    Press();
    EXPECT_EQ(RangeFile(), OneRecordFile);
}

TEST_F(TForm1Test, PasteOfOneHundredThousandLinesWritesThemAll) {
    std::wstring list;
    for (int i = 0; i < 100'000; ++i)
        list += Range + L"\r\n";
    Paste(Form().Handle, list);
    EXPECT_EQ(MemoText().size(), list.size());
    BoxCloser closer;
    Press();
    EXPECT_TRUE(closer.Shown().empty());
    const std::string file = RangeFile();
    ASSERT_EQ(file.size(), 6u + 14u * 100'000u);
    EXPECT_EQ(file.substr(0, 6), std::string("\x11\x03\xA0\x00\x00\x00", 6));
    EXPECT_EQ(file.substr(file.size() - 14), OneRecordFile.substr(6));
}

struct LookRow {
    std::string name;
    bool pointerOver;
    bool held;
    int corner; // the system colour of the button's top-left pixel
    LONG captionShift;
};

class ButtonLook : public TForm1Test, public testing::WithParamInterface<LookRow> {};

// The frame shows in the button's top-left pixel; the caption's position shows in where its
// first dark pixel is.
TEST_P(ButtonLook, ShowsItsState) {
    const HWND button = Form().SpeedButton1.Handle;
    const POINT centre = CentreOf(button);
    const POINT off{centre.x, centre.y - 20};
    const auto pixels = [button](auto&& read) {
        UpdateWindow(button);
        const HDC dc = GetDC(button);
        const auto result = read(dc);
        ReleaseDC(button, dc);
        return result;
    };
    const auto firstTextPixel = [&pixels, button] {
        RECT client;
        GetClientRect(button, &client);
        return pixels([&client](HDC dc) {
            for (LONG x = 1; x < client.right - 1; ++x)
                for (LONG y = 1; y < client.bottom - 1; ++y) {
                    const COLORREF colour = GetPixel(dc, x, y);
                    if (GetRValue(colour) + GetGValue(colour) + GetBValue(colour) < 300)
                        return POINT{x, y};
                }
            return POINT{-1, -1};
        });
    };

    const auto moveAndWait = [](POINT point) {
        MoveTo(point);
        PumpFor(500);
    };
    moveAndWait(off);
    const POINT resting = firstTextPixel();
    ASSERT_NE(resting.x, -1) << "no caption drawn";
    if (GetParam().held) {
        MoveTo(centre);
        SendInputs({MouseInput(MOUSEEVENTF_LEFTDOWN)});
    }
    moveAndWait(GetParam().pointerOver ? centre : off);

    EXPECT_EQ(pixels([](HDC dc) { return GetPixel(dc, 0, 0); }), GetSysColor(GetParam().corner));
    const POINT caption = firstTextPixel();
    EXPECT_EQ(caption.x, resting.x + GetParam().captionShift);
    EXPECT_EQ(caption.y, resting.y + GetParam().captionShift);
    if (GetParam().held) {
        MoveTo(off);
        SendInputs({MouseInput(MOUSEEVENTF_LEFTUP)});
    }
    EXPECT_EQ(RangeFile(), "<no file>");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ButtonLook,
    testing::Values(LookRow{"at_rest_no_frame", false, false, COLOR_BTNFACE, 0},
                    LookRow{"pointer_over_raised", true, false, COLOR_BTNHIGHLIGHT, 0},
                    LookRow{"held_on_it_sunken_caption_moved", true, true, COLOR_BTNSHADOW, 1},
                    LookRow{"held_pointer_off_raised", false, true, COLOR_BTNHIGHLIGHT, 0}),
    RowName{});

// The program file beside the tests, for what only the real program shows.
fs::path ProgramFile() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / VANTREL_EXE;
}

#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitsPerPixel;
    DWORD bytes;
    WORD id;
};
struct IconGroup {
    WORD reserved, type, count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

TEST_F(TForm1Test, MainIconIsTheProgramsAndTheTaskbarEntrys) {
    const HMODULE program = LoadLibraryExW(
        ProgramFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr) << ProgramFile();
    const HRSRC resource = FindResourceW(program, L"MAINICON", RT_GROUP_ICON);
    ASSERT_NE(resource, nullptr) << "no MAINICON";
    const auto* group =
        static_cast<const IconGroup*>(LockResource(LoadResource(program, resource)));
    ASSERT_EQ(group->count, 1);
    EXPECT_EQ(group->entries[0].width, 32);
    EXPECT_EQ(group->entries[0].height, 32);
    EXPECT_EQ(group->entries[0].colours, 16);
    FreeLibrary(program);

    // The application window's icons are what the taskbar shows; this test program carries the
    // same resource.
    const HWND application = Application().Handle;
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(application, WM_GETICON, ICON_BIG, 0)),
              LoadIconW(GetModuleHandleW(nullptr), L"MAINICON"));
    const auto small =
        reinterpret_cast<HICON>(SendMessageW(application, WM_GETICON, ICON_SMALL, 0));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(small, &info));
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    EXPECT_EQ(mask.bmWidth, GetSystemMetrics(SM_CXSMICON));
}

// The taskbar lists the unowned windows on screen: the application window, with its empty
// title, and not the main window, which it owns. The application window itself has no size.
TEST_F(TForm1Test, ApplicationWindowIsTheTaskbarEntryAndOwnsTheMainWindow) {
    const HWND application = Application().Handle;
    EXPECT_EQ(GetWindow(Form().Handle, GW_OWNER), application);
    EXPECT_EQ(GetWindow(application, GW_OWNER), nullptr);
    EXPECT_EQ(TextOf(application), L"");
    EXPECT_TRUE(IsWindowVisible(application));
    const LONG style = GetWindowLongW(application, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(GetWindowLongW(application, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    RECT outer;
    GetWindowRect(application, &outer);
    EXPECT_TRUE(IsRectEmpty(&outer));

    const HMENU menu = GetSystemMenu(application, FALSE);
    std::set<UINT> commands;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR))
            commands.insert(GetMenuItemID(menu, i));
    EXPECT_EQ(commands, (std::set<UINT>{SC_RESTORE, SC_MINIMIZE, SC_CLOSE}));
}

// Clicking the taskbar entry activates the application window; the main window takes over.
TEST_F(TForm1Test, ActivatingTheTaskbarEntryActivatesTheMainWindow) {
    Type(L"1.2");
    SetForegroundWindow(Application().Handle);
    Pump();
    ExpectFocusInTheMemo();
    Type(L"3");
    EXPECT_EQ(MemoText(), L"1.23");
}

struct RestoreRow {
    std::string name;
    std::function<void(HWND)> restore;
};

class MinimisedProgram : public TForm1Test, public testing::WithParamInterface<RestoreRow> {};

// Minimised from the taskbar entry's menu, the program shows nothing but that entry; restored,
// whichever way the system restores it, the main window is back, active, its text unchanged.
TEST_P(MinimisedProgram, HidesTheMainWindowUntilRestored) {
    Type(Range);
    const HWND application = Application().Handle;
    PostMessageW(application, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Pump();
    EXPECT_TRUE(IsIconic(application));
    EXPECT_FALSE(IsWindowVisible(Form().Handle));

    GetParam().restore(application);
    Pump();
    EXPECT_FALSE(IsIconic(application));
    EXPECT_TRUE(IsWindowVisible(Form().Handle));
    ExpectFocusInTheMemo();
    EXPECT_EQ(MemoText(), Range);
}

INSTANTIATE_TEST_SUITE_P(Rows, MinimisedProgram,
                         testing::Values(RestoreRow{"system_command",
                                                    [](HWND window) {
                                                        PostMessageW(window, WM_SYSCOMMAND,
                                                                     SC_RESTORE, 0);
                                                    }},
                                         RestoreRow{"show_window",
                                                    [](HWND window) {
                                                        ShowWindow(window, SW_RESTORE);
                                                    }},
                                         RestoreRow{"switch_to_it",
                                                    [](HWND window) {
                                                        SwitchToThisWindow(window, TRUE);
                                                    }}),
                         RowName{});

// Clicking the taskbar entry while an error box shows brings the box back to the front.
TEST_F(TForm1Test, ActivatingTheTaskbarEntryWhileABoxShowsActivatesTheBox) {
    fs::create_directory(rangefile::RangeFileName);
    HWND shownBox = nullptr, active = nullptr;
    ModalWatcher watcher(L"#32770", [this, &shownBox, &active](HWND box) {
        shownBox = box;
        SetForegroundWindow(Application().Handle);
        Pump();
        active = GetActiveWindow();
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Press();
    ASSERT_NE(shownBox, nullptr);
    EXPECT_EQ(active, shownBox);
    ExpectFocusInTheMemo();
}

// Close in the taskbar entry's menu closes the main window, which ends the message loop.
TEST_F(TForm1Test, CloseOnTheTaskbarEntryEndsTheProgram) {
    SendMessageW(Application().Handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(Form().Handle));
    MSG quit;
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);
}

struct StartRow {
    std::string name;
    WORD launcherShow;
    bool maximised;
    bool minimised;
};

class StartUp : public WindowTest, public testing::WithParamInterface<StartRow> {};

// A program's windows as another program sees them: its top-level windows on screen that no
// window owns (the taskbar's entries), its main window, and where its input goes.
struct ProgramWindows {
    DWORD process = 0;
    std::vector<HWND> unowned;
    HWND main = nullptr;

    static BOOL CALLBACK Add(HWND window, LPARAM windows) {
        auto* const program = reinterpret_cast<ProgramWindows*>(windows);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != program->process)
            return TRUE;
        if (IsWindowVisible(window) && !GetWindow(window, GW_OWNER))
            program->unowned.push_back(window);
        if (ClassOf(window) == L"TForm1")
            program->main = window;
        return TRUE;
    }

    static ProgramWindows Of(DWORD process) {
        ProgramWindows windows;
        windows.process = process;
        EnumWindows(&Add, reinterpret_cast<LPARAM>(&windows));
        return windows;
    }

    GUITHREADINFO Input() const {
        GUITHREADINFO input{};
        input.cbSize = sizeof input;
        GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &input);
        return input;
    }
};

// Waits for what the program shows, as long as a slow start may take, until it has held for
// `steady` looks in a row: the activation may pass through more than one window on its way.
ProgramWindows WaitFor(DWORD process, const std::function<bool(const ProgramWindows&)>& shown,
                       int steady = 1) {
    ProgramWindows windows;
    for (int i = 0, held = 0; i < 500; ++i) {
        windows = ProgramWindows::Of(process);
        held = shown(windows) ? held + 1 : 0;
        if (held == steady)
            break;
        Sleep(20);
    }
    return windows;
}

// The real program, started as a launcher starts it, and closed as its close box closes it. Its
// one taskbar entry is the application window with its empty title, which owns the main window.
TEST_P(StartUp, HonoursTheLaunchersShowStateAndEndsWhenClosed) {
    STARTUPINFOW startup{};
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = GetParam().launcherShow;
    const HANDLE process =
        testsupport::StartCommandLine(L"\"" + ProgramFile().wstring() + L"\"", {}, startup);
    ASSERT_NE(process, nullptr);
    const DWORD processId = GetProcessId(process);
    const bool minimised = GetParam().minimised;
    ProgramWindows windows = WaitFor(processId, [minimised](const ProgramWindows& w) {
        return w.unowned.size() == 1 && w.main && (minimised || IsWindowVisible(w.main));
    });
    EXPECT_EQ(windows.unowned.size(), 1u) << "the program's taskbar entries";
    EXPECT_NE(windows.main, nullptr) << "the program made no main window";
    if (windows.unowned.size() == 1 && windows.main) {
        const HWND application = windows.unowned.front();
        EXPECT_EQ(TextOf(application), L"");
        EXPECT_EQ(GetWindow(windows.main, GW_OWNER), application);
        EXPECT_EQ(IsWindowVisible(windows.main) != FALSE, !minimised);
        EXPECT_EQ(IsZoomed(windows.main) != FALSE, GetParam().maximised);
        EXPECT_EQ(IsIconic(application) != FALSE, minimised);
        if (minimised) {
            // Restored from the taskbar: the main window shows, active, the focus in the memo.
            PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
            // The activation passes through the application window on its way, and may come
            // to the main window before the application window has had it: wait until it has
            // settled.
            windows = WaitFor(
                processId,
                [](const ProgramWindows& w) {
                    const GUITHREADINFO input = w.Input();
                    return IsWindowVisible(w.main) && input.hwndActive == w.main &&
                           GetParent(input.hwndFocus) == w.main;
                },
                10);
            EXPECT_TRUE(IsWindowVisible(windows.main));
            EXPECT_FALSE(IsIconic(application));
            const GUITHREADINFO input = windows.Input();
            EXPECT_EQ(input.hwndActive, windows.main);
            EXPECT_EQ(ClassOf(input.hwndFocus), L"Edit");
            EXPECT_EQ(GetParent(input.hwndFocus), windows.main);
        }
        PostMessageW(windows.main, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    EXPECT_EQ(WaitForSingleObject(process, 10'000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        TerminateProcess(process, 1);
    CloseHandle(process);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StartUp,
    testing::Values(StartRow{"normal", SW_SHOWNORMAL, false, false},
                    StartRow{"maximised", SW_SHOWMAXIMIZED, true, false},
                    StartRow{"minimised", SW_SHOWMINIMIZED, false, true},
                    StartRow{"minimise", SW_MINIMIZE, false, true},
                    StartRow{"minimised_without_activation", SW_SHOWMINNOACTIVE, false, true},
                    StartRow{"force_minimise", SW_FORCEMINIMIZE, false, true},
                    StartRow{"hidden_is_shown_normally", SW_HIDE, false, false}),
    RowName{});

// A press while another program has iprange.ipr mapped into memory, sharing reading and
// writing, as programs that load lists do. Windows refuses to cut such a file: a shorter list is
// refused with the system's code before a byte of the old one is overwritten, so the old list
// stays whole; a longer list is written into the file without a box.
struct MappedRow {
    std::string name;
    std::size_t lines;
    std::wstring message;
};

class PressWhileMapped : public TForm1Test, public testing::WithParamInterface<MappedRow> {};

TEST_P(PressWhileMapped, KeepsTheOldListWholeOrWritesTheLongerOne) {
    std::wstring oldText, newText;
    for (int i = 0; i < 3; ++i)
        oldText += L"10.0.0." + std::to_wstring(i) + L"-10.0.0." + std::to_wstring(i) + L"\n";
    for (std::size_t i = 0; i < GetParam().lines; ++i)
        newText += L"10.0.1." + std::to_wstring(i) + L"-10.0.1." + std::to_wstring(i) + L"\n";
    newText.pop_back();
    oldText.pop_back();
    rangefile::WriteRangeText(rangefile::Utf16ToUtf8(oldText));
    const std::string oldList = RangeFile();
    rangefile::WriteRangeText(rangefile::Utf16ToUtf8(newText), "expected.ipr");
    const std::string newList = ReadWholeFile("expected.ipr");
    std::optional<testsupport::THolder> holder;
    holder.emplace(VANTREL_HOLD_FILE, fs::current_path() / rangefile::RangeFileName, L"map", L"rw",
                   10000);
    Type(newText);
    BoxCloser closer;
    Press();
    holder.reset();
    if (GetParam().message.empty()) {
        EXPECT_TRUE(closer.Shown().empty());
        EXPECT_EQ(RangeFile(), newList);
    } else {
        ASSERT_EQ(closer.Shown().size(), 1u);
        EXPECT_EQ(closer.Shown().front().text, GetParam().message);
        EXPECT_EQ(RangeFile(), oldList);
    }
    EXPECT_EQ(testsupport::Entries(fs::current_path()),
              (std::vector<std::string>{"expected.ipr", rangefile::RangeFileName}));
    ExpectFocusInTheMemo();
}

INSTANTIATE_TEST_SUITE_P(Rows, PressWhileMapped,
                         testing::Values(MappedRow{"shorter", 1, L"I/O error 1224."},
                                         MappedRow{"longer", 5, L""}),
                         RowName{});

} // namespace
