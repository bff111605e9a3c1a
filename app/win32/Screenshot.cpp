// vantrel-screenshot.exe SECONDS: shows the main window with a few typed ranges for SECONDS
// seconds, so that tools/screenshot.sh can take the README's picture of it under Wine.
#include "TApplication.h"
#include "Unit1.h"

#include <cstdlib>

namespace {

void CALLBACK EndShowing(HWND window, UINT, UINT_PTR, DWORD) {
    DestroyWindow(window);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const UINT seconds = argc == 2 ? static_cast<UINT>(std::wcstoul(argv[1], nullptr, 10)) : 0;
    if (seconds == 0)
        return 2;
    TApplication application;
    TForm1 form(application.Handle);
    SetWindowTextW(form.Memo1.Handle, L"192.168.0.1-192.168.0.254\r\n"
                                      L"10.0.0.1-10.0.255.255\r\n"
                                      L"172.16.0.1-172.31.255.254\r\n");
    const auto end = static_cast<WPARAM>(GetWindowTextLengthW(form.Memo1.Handle));
    SendMessageW(form.Memo1.Handle, EM_SETSEL, end, static_cast<LPARAM>(end));
    application.ShowMainForm(form.Handle, SW_SHOWNORMAL);
    SetTimer(form.Handle, 1, seconds * 1000, &EndShowing);
    return TApplication::Run();
}
