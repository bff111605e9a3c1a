// Start-up of the Windows program: the main window, shown as the launcher asked, and the message
// loop until the window is closed. There is no application object and so no application title:
// nothing adds a program name anywhere, and the error box's caption is empty.
#include "Unit1.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    TForm1 Form1;
    if (!Form1.Handle)
        return 1;
    Form1.Show(showCommand);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
