// Start-up of the desktop program: the application with an empty title, the main window, and
// the event loop until the window is closed.
#include "Unit1.h"

#include <QApplication>
#include <QIcon>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Windows hands over the show state its launcher asked for (a shortcut set to start maximised
// or minimised); elsewhere there is none.
void ShowAsRequested(TForm1& form) {
#ifdef _WIN32
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if (startup.dwFlags & STARTF_USESHOWWINDOW) {
        if (startup.wShowWindow == SW_SHOWMAXIMIZED) {
            form.showMaximized();
            return;
        }
        if (startup.wShowWindow == SW_SHOWMINNOACTIVE) {
            form.setAttribute(Qt::WA_ShowWithoutActivating);
            form.showMinimized();
            return;
        }
    }
#endif
    form.show();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The application's own title is empty: nothing adds a program name to window captions.
    QApplication::setApplicationDisplayName(QString());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vantrel.png")));
    TForm1 Form1;
    ShowAsRequested(Form1);
    return QApplication::exec();
}
