// Error boxes for failed actions.
#include "ExceptionDisplay.h"

#include "rangefile/Utf16.h"

void ShowExceptionMessage(HWND owner, const std::string& message) {
    // The application's title is empty, and so is the box's caption.
    MessageBoxW(owner, rangefile::Utf8ToUtf16Shown(message).c_str(), L"", MB_ICONERROR | MB_OK);
}
