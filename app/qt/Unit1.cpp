// The main window's layout and its one action.
#include "Unit1.h"

#include "ExceptionDisplay.h"
#include "WindowRules.h"
#include "rangefile/RangeFile.h"

#include <QFontMetrics>
#include <QScreen>
#include <algorithm>

namespace {

QRect ToRect(shell::TBounds bounds) {
    return {bounds.Left, bounds.Top, bounds.Width, bounds.Height};
}

// "MS Sans Serif" where it is installed; elsewhere the system's substitute sans-serif at the same
// 11-pixel height (8 points at 96 pixels per inch), following the screen's resolution.
QFont FormFont(const QWidget& form) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, (11 * form.logicalDpiY() + 48) / 96));
    return font;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      Memo1(new TMemo(this)), SpeedButton1(new TSpeedButton(this)) {
    setWindowTitle(QStringLiteral("Vantrel"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFont(FormFont(*this));

    const int textHeight = QFontMetrics(font()).height();
    const shell::TSize client = shell::ScaleToTextHeight(shell::FormClientSize, textHeight);
    setFixedSize(client.Width, client.Height);
    Memo1->setGeometry(ToRect(shell::ScaleToTextHeight(shell::Memo1Bounds, textHeight)));
    SpeedButton1->setGeometry(
        ToRect(shell::ScaleToTextHeight(shell::SpeedButton1Bounds, textHeight)));
    SpeedButton1->setText(QString::fromUtf8(shell::SpeedButton1Caption));
    Memo1->setAccessibleName(QString::fromUtf8(shell::Memo1AccessibleName));
    Memo1->setAccessibleDescription(QString::fromUtf8(shell::Memo1AccessibleDescription));
    SpeedButton1->setAccessibleDescription(
        QString::fromUtf8(shell::SpeedButton1AccessibleDescription));
    Memo1->setFocus();

    // The frame is not known before the window system maps the window; until then the outer
    // size is the client size.
    const QSize desktop = screen()->virtualSize();
    const QSize outer = frameGeometry().size();
    const shell::TPoint topLeft =
        shell::DesktopCentre({desktop.width(), desktop.height()}, {outer.width(), outer.height()});
    move(topLeft.X, topLeft.Y);

    connect(SpeedButton1, &QAbstractButton::clicked, this,
            [this] { RunShowingExceptions([this] { SpeedButton1Click(SpeedButton1); }); });
}

void TForm1::SpeedButton1Click([[maybe_unused]] QObject* Sender) {
    // The memo hands its lines over a part at a time: a long list is written with no copy of the
    // whole text.
    rangefile::TRangeFileWriter writer;
    Memo1->Utf8Parts([&writer](std::string_view part) { writer.AddLines(part); });
    writer.Commit();
}
