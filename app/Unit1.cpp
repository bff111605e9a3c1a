// The main window's layout and its one action.
#include "Unit1.h"

#include "ExceptionDisplay.h"
#include "rangefile/RangeFile.h"

#include <QFontMetrics>
#include <QScreen>
#include <algorithm>

int ScaleToTextHeight(int designPixels, int textHeight) {
    return (designPixels * textHeight + DesignTextHeight / 2) / DesignTextHeight;
}

QPoint DesktopCentre(QSize desktop, QSize window) {
    return {std::max(0, (desktop.width() - window.width()) / 2),
            std::max(0, (desktop.height() - window.height()) / 2)};
}

namespace {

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
    const auto scaled = [textHeight](int pixels) {
        return ScaleToTextHeight(pixels, textHeight);
    };
    setFixedSize(scaled(218), scaled(348));
    Memo1->setGeometry(0, 0, scaled(217), scaled(329));
    SpeedButton1->setGeometry(0, scaled(330), scaled(217), scaled(17));
    SpeedButton1->setText(QString::fromUtf8("\xD0\x9E\xD0\xBE\xD0\xBE\xD0\xBF"));
    Memo1->setFocus();

    // The frame is not known before the window system maps the window; until then the outer
    // size is the client size.
    move(DesktopCentre(screen()->virtualSize(), frameGeometry().size()));

    connect(SpeedButton1, &QAbstractButton::clicked, this,
            [this] { RunShowingExceptions([this] { SpeedButton1Click(SpeedButton1); }); });
}

void TForm1::SpeedButton1Click([[maybe_unused]] QObject* Sender) {
    const std::string text = Memo1->Utf8Text();
    rangefile::WriteRangeFile(rangefile::SplitLines(text));
}
