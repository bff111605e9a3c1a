// Error boxes for failed actions.
#include "ExceptionDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace {

// A message box that stays inside the work area of its screen: Qt bounds its width, but not the
// height that a long text wraps to.
class TErrorBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QRect area = screen()->availableGeometry();
        const QSize frame = frameGeometry().size() - size();
        const QSize most = area.size() - frame;
        if (width() > most.width() || height() > most.height())
            setFixedSize(size().boundedTo(most));
        const QRect outer = frameGeometry();
        move(std::clamp(outer.left(), area.left(), area.right() + 1 - outer.width()),
             std::clamp(outer.top(), area.top(), area.bottom() + 1 - outer.height()));
    }
};

} // namespace

void ShowExceptionMessage(const std::string& message) {
    // Qt's window systems replace an empty title with the program's name; a lone space keeps
    // the caption free of text.
    QWidget* const owner = QApplication::activeWindow();
    TErrorBox box(QMessageBox::Critical, QStringLiteral(" "), QString::fromUtf8(message),
                  QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Not every window system hands activation back when a box closes; the window that was
    // active takes it back, and with it the focus where it was.
    if (owner)
        owner->activateWindow();
}
