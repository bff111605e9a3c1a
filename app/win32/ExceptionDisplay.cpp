// Error boxes for failed actions.
#include "ExceptionDisplay.h"

#include "Unicode.h"

void ShowExceptionMessage(HWND owner, const std::string& message) {
    // The application's title is empty, and so is the box's caption.
    MessageBoxW(owner, Utf16FromUtf8(message).c_str(), L"", MB_ICONERROR | MB_OK);
}
