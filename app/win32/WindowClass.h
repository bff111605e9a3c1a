// Window classes of our own, each window a C++ object: the object comes in CreateWindowExW's
// last argument, is found again through GWLP_USERDATA, and its Dispatch handles its messages.
#pragma once

#include <windows.h>

// The window procedure for windows of type Window. The object's Handle is set on WM_NCCREATE and
// cleared on WM_NCDESTROY; every message between goes to its Dispatch. It is noexcept: an
// exception never crosses into the system that called it.
template <class Window>
LRESULT CALLBACK WindowProcOf(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_NCCREATE) {
        auto* const object =
            static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        object->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    }
    auto* const object = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!object)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        object->Handle = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return object->Dispatch(message, wParam, lParam);
}

// Registers the class of windows of type Window once for the program, with WindowProcOf<Window>
// and the arrow cursor.
template <class Window>
void RegisterWindowClass(const wchar_t* name, UINT style = 0, HICON icon = nullptr,
                         HBRUSH background = nullptr) {
    static const ATOM registered = [=] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = style;
        windowClass.lpfnWndProc = &WindowProcOf<Window>;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = icon;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = background;
        windowClass.lpszClassName = name;
        return RegisterClassExW(&windowClass);
    }();
    static_cast<void>(registered);
}
