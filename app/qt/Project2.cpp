// Start-up of the desktop program: the application with an empty title, the main window, and
// the event loop until the window is closed.
#include "Unit1.h"
#include "rangefile/ProgramStart.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    // Before Qt opens its X connection, which must not become standard error.
    rangefile::PrepareProgram();
    QApplication application(argc, argv);
    // The application's own title is empty: nothing adds a program name to window captions.
    QApplication::setApplicationDisplayName(QString());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vantrel.png")));
    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
