// Error boxes for failed actions: the message broken to fit the screen and read from the left.
#include "ExceptionDisplay.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
#include <string_view>

namespace {

// A message box that stays inside the work area of its screen: the text is broken to a width that
// fits, but nothing bounds the height of many lines.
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

// The message reads from left to right whatever it quotes. Qt lays a label's paragraph out in the
// direction of its first strong character, even one inside an isolate, which a quote in a
// right-to-left script is: the document the label lays its text out in is told the direction.
void ReadFromLeft(QMessageBox& box) {
    for (QTextDocument* const document : box.findChildren<QTextDocument*>()) {
        QTextOption option = document->defaultTextOption();
        option.setTextDirection(Qt::LeftToRight);
        document->setDefaultTextOption(option);
    }
}

} // namespace

void ShowExceptionMessage(const std::string& message) {
    // Qt's window systems replace an empty title with the program's name; a lone space keeps
    // the caption free of text.
    QWidget* const owner = QApplication::activeWindow();
    TErrorBox box(QMessageBox::Critical, QStringLiteral(" "), QString(), QMessageBox::Ok, owner);
    const auto* const label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics = label ? label->fontMetrics() : box.fontMetrics();
    const QScreen* const screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const std::string shown =
        shell::BreakWideRuns(message, shell::MessageRunWidth(screen->availableGeometry().width()),
                             [&metrics](std::string_view line) {
                                 return metrics.horizontalAdvance(QString::fromUtf8(
                                     line.data(), static_cast<qsizetype>(line.size())));
                             });
    box.setText(QString::fromUtf8(shown));
    box.setTextFormat(Qt::PlainText);
    ReadFromLeft(box);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Not every window system hands activation back when a box closes; the window that was
    // active takes it back, and with it the focus where it was.
    if (owner)
        owner->activateWindow();
}
