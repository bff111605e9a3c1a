// The fixture of the window's tests, one test class per widget (TForm1Test, TMemoTest,
// TSpeedButtonTest), all run by one program: each test in a scratch working folder of its own,
// the form driven with real mouse and key events on the offscreen platform, and its message
// boxes seen and closed.
#pragma once

#include "RangeSamples.h"
#include "Unit1.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

// The sample range's file.
inline const QByteArray OneRecordFile =
    QByteArray::fromHex(QByteArray(testsupport::OneRecordFileHex.data(),
                                   static_cast<qsizetype>(testsupport::OneRecordFileHex.size())));

// Started before a box opens: polls for the active modal widget, notes what each message box
// shows and presses its OK button.
class MessageBoxCloser {
public:
    struct Shown {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality;
        QRect frame;
        QRect workArea;
        // The message as drawn, and the widest run of it (between spaces and line breaks)
        // against the width its label lays text out in.
        QImage drawn;
        int widestRun;
        int labelWidth;
    };

    MessageBoxCloser();

    const QList<Shown>& ShownBoxes() const { return shown_; }

private:
    QTimer timer_;
    QList<Shown> shown_;
};

// Mouse events go through the window, as the window system delivers them, so that presses,
// releases, grabs and double clicks reach the button as they would from a real mouse.
QPoint ButtonCentre(const TForm1& form);

class FormTest : public QObject {
    Q_OBJECT

protected:
    QByteArray RangeFile() const {
        QFile file(QStringLiteral("iprange.ipr"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }

    static void Press(TForm1& form) {
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, ButtonCentre(form));
    }

    // Types text key by key, with Return for each line break.
    static void Type(QWidget* widget, const QString& text) {
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(widget, Qt::Key_Return);
            QTest::keyClicks(widget, lines[i]);
        }
    }

    static void Show(TForm1& form) {
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }

private:
    QTemporaryDir dir_;
    QString oldCurrent_;

private slots:
    void init();
    void cleanup();
};

// The tests of each widget, for the program's main.
std::unique_ptr<QObject> NewTForm1Test();
std::unique_ptr<QObject> NewTMemoTest();
std::unique_ptr<QObject> NewTSpeedButtonTest();
