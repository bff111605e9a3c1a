// The input driver of the Win32 window tests: the mouse and the keyboard through SendInput (the
// real cursor moves, keys reach the focused control), the clipboard through Ctrl+V, the
// messages handled meanwhile, and the modal boxes and menus seen and closed while they run.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace inputdriver {

// Handles every message that is waiting, and whatever Wine's X11 side delivers in a short quiet
// spell after it. Timers don't end the quiet: the box closer's ticks come all the time.
void Pump();

// Handles every message, timers included, for a while: the system tells a window that the pointer
// left it from a timer (Wine's runs every 400 ms, the default hover time).
void PumpFor(DWORD milliseconds);

// A window's class name, and its text.
std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);

// The visible windows of this thread, the test's.
std::vector<HWND> ThreadWindows();

// Sends the inputs through the system, as the devices would, and handles what they bring.
void SendInputs(std::vector<INPUT> inputs);

// One mouse event, and one key going down or up (a Unicode keystroke for a character).
INPUT MouseInput(DWORD flags, LONG dx = 0, LONG dy = 0);
INPUT KeyInput(WORD key, bool up, wchar_t unicode = 0);

// Moves the real cursor to a point on the screen.
void MoveTo(POINT point);

// The centre of a window's client area, on the screen.
POINT CentreOf(HWND window);

// Types text key by key: characters as Unicode keystrokes, Return for each line break.
void Type(const std::wstring& text);

// Presses the keys in their order and lets go of them in the reverse, as for Ctrl+V.
void PressKeys(std::initializer_list<WORD> keys);

// Puts text on the clipboard and pastes it with Ctrl+V into the focused control.
void Paste(HWND owner, const std::wstring& text);

// What an error box showed when it was seen on screen.
struct ShownBox {
    std::wstring text;
    std::wstring caption;
    bool errorIcon = false;
    std::vector<int> buttons;
    HWND owner = nullptr;
    // Whether the box lay inside the work area of its monitor, and where it lay.
    bool insideWorkArea = false;
    RECT frame{};
    // The program's other windows on screen, and whether each took input.
    std::map<HWND, bool> enabled;
};

// While it lives, a thread timer (which modal loops run too) finds every new window of one class
// on screen and hands it to `seen`, which notes what it shows and closes it.
class ModalWatcher {
public:
    ModalWatcher(std::wstring className, std::function<void(HWND)> seen)
        : className_(std::move(className)), seen_(std::move(seen)),
          timer_(SetTimer(nullptr, 0, 20, &Tick)) {
        current_ = this;
    }
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;
    ~ModalWatcher() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        for (const HWND window : ThreadWindows())
            if (ClassOf(window) == current_->className_ && current_->found_.insert(window).second)
                current_->seen_(window);
    }

    static inline ModalWatcher* current_ = nullptr;
    std::wstring className_;
    std::function<void(HWND)> seen_;
    UINT_PTR timer_;
    std::set<HWND> found_;
};

// Notes what each message box shows and presses its OK button.
class BoxCloser {
public:
    const std::vector<ShownBox>& Shown() const { return shown_; }

private:
    void Close(HWND box) {
        ShownBox shown;
        shown.caption = TextOf(box);
        shown.owner = GetWindow(box, GW_OWNER);
        RECT frame;
        GetWindowRect(box, &frame);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor);
        shown.frame = frame;
        RECT common;
        shown.insideWorkArea =
            IntersectRect(&common, &frame, &monitor.rcWork) && EqualRect(&common, &frame);
        for (const HWND window : ThreadWindows())
            if (window != box)
                shown.enabled[window] = IsWindowEnabled(window) != FALSE;
        HWND ok = nullptr;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            const LONG style = GetWindowLongW(child, GWL_STYLE);
            if (ClassOf(child) == L"Button" && IsWindowVisible(child)) {
                shown.buttons.push_back(GetDlgCtrlID(child));
                ok = child;
            } else if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
                shown.errorIcon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)) ==
                                  LoadIconW(nullptr, IDI_ERROR);
            } else if (ClassOf(child) == L"Static") {
                shown.text = TextOf(child);
            }
        }
        shown_.push_back(shown);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    }

    std::vector<ShownBox> shown_;
    ModalWatcher watcher_{L"#32770", [this](HWND box) {
                              Close(box);
                          }};
};

// Counts the clicks that reach the form, by watching the messages sent to it.
class ClickCounter {
public:
    ClickCounter()
        : hook_(SetWindowsHookExW(WH_CALLWNDPROC, &Watch, nullptr, GetCurrentThreadId())) {
        count_ = 0;
    }
    ClickCounter(const ClickCounter&) = delete;
    ClickCounter& operator=(const ClickCounter&) = delete;
    ~ClickCounter() { UnhookWindowsHookEx(hook_); }

    int Count() const { return count_; }

private:
    static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && sent->message == WM_COMMAND && HIWORD(sent->wParam) == BN_CLICKED)
            ++count_;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline int count_ = 0;
    HHOOK hook_;
};

} // namespace inputdriver
