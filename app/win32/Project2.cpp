// Start-up of the Windows program: the application window with its empty title (the taskbar
// entry), the main window owned by it, shown as the launcher asked, and the message loop until
// the main window is closed. The error box's caption is the application title: empty as well.
#include "TApplication.h"
#include "Unit1.h"
#include "rangefile/ProgramStart.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    rangefile::PrepareProgram();
    TApplication Application;
    if (!Application.Handle)
        return 1;
    TForm1 Form1(Application.Handle);
    if (!Form1.Handle)
        return 1;
    Application.ShowMainForm(Form1.Handle, showCommand);
    return TApplication::Run();
}
