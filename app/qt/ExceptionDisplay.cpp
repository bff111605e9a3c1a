// Error boxes for failed actions.
#include "ExceptionDisplay.h"

#include <QApplication>
#include <QMessageBox>

void ShowExceptionMessage(const std::string& message) {
    // Qt's window systems replace an empty title with the program's name; a lone space keeps
    // the caption free of text.
    QWidget* const owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QStringLiteral(" "), QString::fromUtf8(message),
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Not every window system hands activation back when a box closes; the window that was
    // active takes it back, and with it the focus where it was.
    if (owner)
        owner->activateWindow();
}
