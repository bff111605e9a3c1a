// The form: its layout, what a press writes, the boxes that tell a failure, the window's
// closing and its icon.
#include "ExceptionDisplay.h"
#include "FormTest.h"
#include "WindowRules.h"
#include "shell/PressRows.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QSet>

class TForm1Test : public FormTest {
    Q_OBJECT

private slots:
    void windowIsAFixedDialogWithTheTwoComponents() {
        TForm1 form;
        Show(form);
        QCOMPARE(form.windowTitle(), QStringLiteral("Vantrel"));
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags.testFlag(Qt::Dialog));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

        const int textHeight = QFontMetrics(form.font()).height();
        const auto scaled = [&](int pixels) {
            return shell::ScaleToTextHeight(pixels, textHeight);
        };
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.size(), QSize(scaled(218), scaled(348)));
        QCOMPARE(form.Memo1->geometry(), QRect(0, 0, scaled(217), scaled(329)));
        QCOMPARE(form.SpeedButton1->geometry(), QRect(0, scaled(330), scaled(217), scaled(17)));
        QCOMPARE(form.Memo1->viewport()->geometry(), form.Memo1->rect().adjusted(2, 2, -2, -2));
        QCOMPARE(form.Memo1->font(), form.font());
        QCOMPARE(form.SpeedButton1->font(), form.font());

        QCOMPARE(form.SpeedButton1->text(), QString::fromUtf8("Оооп"));
        QCOMPARE(form.SpeedButton1->focusPolicy(), Qt::NoFocus);
        QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(form.Memo1->toPlainText().isEmpty());
        QCOMPARE(QApplication::focusWidget(), form.Memo1);
    }

    // Assistive technology reads a name and a description for each component; nothing of that
    // shows, and the button still takes no focus and has no accelerator.
    void componentsHaveAccessibleNamesAndDescriptions() {
        TForm1 form;
        Show(form);
        QAccessibleInterface* const memo = QAccessible::queryAccessibleInterface(form.Memo1);
        QAccessibleInterface* const button =
            QAccessible::queryAccessibleInterface(form.SpeedButton1);
        QVERIFY(memo && button);
        QCOMPARE(memo->role(), QAccessible::EditableText);
        QCOMPARE(memo->text(QAccessible::Name), QStringLiteral("Ranges"));
        QCOMPARE(memo->text(QAccessible::Description),
                 QStringLiteral("IPv4 ranges, one per line, such as 192.168.0.1-192.168.0.254"));
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QString::fromUtf8("Оооп"));
        QCOMPARE(button->text(QAccessible::Description),
                 QStringLiteral("Writes iprange.ipr in the working folder"));
        QVERIFY(button->text(QAccessible::Accelerator).isEmpty());
        QCOMPARE(form.SpeedButton1->focusPolicy(), Qt::NoFocus);
        QCOMPARE(form.SpeedButton1->text(), QString::fromUtf8("Оооп"));
    }

    void pressWritesTheFile_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("file");
        for (const pressrows::PressRow& row : pressrows::PressRows)
            QTest::newRow(row.name)
                << QString::fromUtf8(row.typed.data(), static_cast<qsizetype>(row.typed.size()))
                << QByteArray::fromHex(
                       QByteArray(row.file.data(), static_cast<qsizetype>(row.file.size())));
    }

    void pressWritesTheFile() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, file);
        TForm1 form;
        Show(form);
        Type(form.Memo1, typed);
        MessageBoxCloser closer;
        Press(form);
        QVERIFY(closer.ShownBoxes().isEmpty());
        QCOMPARE(RangeFile(), file);
        QCOMPARE(form.Memo1->toPlainText(), typed);
    }

    void badLineShowsOneBoxAndKeepsTheOldFile_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("two breaks at the end")
            << QStringLiteral("10.0.0.1-10.0.0.9\n\n")
            << QStringLiteral("'' is not a valid integer value.");
        QTest::newRow("non-ASCII text as typed")
            << QString::fromUtf8("10.0.0.1-10.0.0.Ы")
            << QString::fromUtf8("'Ы' is not a valid integer value.");
        QTest::newRow("no-break space is not a space")
            << QString::fromUtf8("10.0.0.1-\u00A010.0.0.2")
            << QString::fromUtf8("'\u00A010' is not a valid integer value.");
        QTest::newRow("markup shown as text")
            << QStringLiteral("<b>1</b>.0.0.1-10.0.0.2")
            << QStringLiteral("'<b>1</b>' is not a valid integer value.");
        QTest::newRow("backslash stays single")
            << QStringLiteral("10.0.0.1-10.0.0.\\")
            << QStringLiteral("'\\' is not a valid integer value.");
        QTest::newRow("right-to-left override escaped")
            << QString::fromUtf8("10.0.0.1-10.0.0.\u202E9")
            << QStringLiteral("'\\xE2\\x80\\xAE9' is not a valid integer value.");
        QTest::newRow("tab escaped") << QStringLiteral("10.0.0.1-10.0.0.2\t")
                                     << QStringLiteral("'2\\t' is not a valid integer value.");
        QTest::newRow("right-to-left text isolated")
            << QString::fromUtf8("10.0.0.1-10.0.0.\u05E9")
            << QString::fromUtf8("'\u2068\u05E9\u2069' is not a valid integer value.");
        QTest::newRow("long line cut after 64 characters")
            << QStringLiteral("10.0.0.1-10.0.0.") + QString(20'000, u'x')
            << QString(u'\'') + QString(64, u'x') +
                   QString::fromUtf8("\u2026' is not a valid integer value.");
    }

    void badLineShowsOneBoxAndKeepsTheOldFile() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFile old(QStringLiteral("iprange.ipr"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        TForm1 form;
        Show(form);
        form.Memo1->insertPlainText(typed);
        MessageBoxCloser closer;
        Press(form);

        QCOMPARE(closer.ShownBoxes().size(), 1);
        const auto& box = closer.ShownBoxes().front();
        QCOMPARE(box.text, message);
        QVERIFY(box.title.trimmed().isEmpty());
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.modality, Qt::ApplicationModal);
        QVERIFY(box.workArea.contains(box.frame));
        // Whatever the quoted text holds, the message reads from left to right.
        QVERIFY(!box.text.isRightToLeft());
        QCOMPARE(RangeFile(), QByteArray("old"));
        QCOMPARE(QString::fromUtf8(form.Memo1->Utf8Text()), typed);
        QVERIFY(form.isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), form.Memo1);
    }

    // However long the message, the box stays inside the screen's work area, its OK in reach,
    // and no run of its text is wider than the box shows. The test runs on Qt's default screen
    // and again on one of 640x480 (VANTREL_TEST_SCREEN names the size it must have).
    void errorBoxFitsTheScreen_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("many lines")
            << QString() << QByteArray(20'000, 'x') + QByteArray(500, '\n') + "end";
        QTest::newRow("a bad line of wide letters")
            << QStringLiteral("10.0.0.1-10.0.0.") + QString(100, u'W') << QByteArray();
        QTest::newRow("a message of one wide run") << QString() << QByteArray(300, 'W');
    }

    void errorBoxFitsTheScreen() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, message);
        const QByteArray screen = qgetenv("VANTREL_TEST_SCREEN");
        if (!screen.isEmpty()) {
            const QSize size = QGuiApplication::primaryScreen()->size();
            QCOMPARE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                     QString::fromLatin1(screen));
        }
        TForm1 form;
        Show(form);
        form.Memo1->insertPlainText(typed);
        MessageBoxCloser closer;
        if (message.isEmpty())
            Press(form);
        else
            ShowExceptionMessage(message.toStdString());
        QCOMPARE(closer.ShownBoxes().size(), 1);
        const auto& box = closer.ShownBoxes().front();
        QVERIFY2(box.workArea.contains(box.frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                  .arg(box.frame.x())
                                                                  .arg(box.frame.y())
                                                                  .arg(box.frame.width())
                                                                  .arg(box.frame.height())));
        QVERIFY2(box.widestRun <= box.labelWidth,
                 qPrintable(QStringLiteral("%1 > %2").arg(box.widestRun).arg(box.labelWidth)));
    }

    // A quote in a right-to-left script is drawn inside a message that reads from the left: the
    // opening quote mark is the leftmost ink, high on the line, and the full stop the rightmost,
    // on the baseline. Drawn mirrored, the full stop would stand at the left.
    void rightToLeftQuoteIsDrawnFromTheLeft() {
        QVERIFY2(!QFontDatabase::families(QFontDatabase::Hebrew).isEmpty(),
                 "no font with Hebrew letters (tools/setup.sh --test installs one)");
        TForm1 form;
        Show(form);
        form.Memo1->insertPlainText(QString::fromUtf8("10.0.0.1-10.0.0.\u05E9"));
        MessageBoxCloser closer;
        Press(form);
        QCOMPARE(closer.ShownBoxes().size(), 1);
        const QImage& drawn = closer.ShownBoxes().front().drawn;
        QRect ink;
        QList<QRect> columns(drawn.width());
        for (int x = 0; x < drawn.width(); ++x)
            for (int y = 0; y < drawn.height(); ++y)
                if (qGray(drawn.pixel(x, y)) < 128) {
                    columns[x] |= QRect(x, y, 1, 1);
                    ink |= QRect(x, y, 1, 1);
                }
        QVERIFY(!ink.isEmpty());
        const int middle = ink.center().y();
        QVERIFY2(columns[ink.left()].bottom() < middle, "the leftmost ink is not the quote mark");
        QVERIFY2(columns[ink.right()].top() > middle, "the rightmost ink is not the full stop");
    }

    void fileErrorIsShown() {
        QVERIFY(QDir().mkdir(QStringLiteral("iprange.ipr")));
        TForm1 form;
        Show(form);
        MessageBoxCloser closer;
        Press(form);
        QCOMPARE(closer.ShownBoxes().size(), 1);
        QCOMPARE(closer.ShownBoxes().front().text, QStringLiteral("File access denied."));
        QVERIFY(QDir().rmdir(QStringLiteral("iprange.ipr")));
    }

    void closingTheWindowEndsTheProgram() {
        TForm1 form;
        Show(form);
        QTimer::singleShot(0, &form, &QWidget::close);
        // Should the loop not end with the window, this stops it with a failing status.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(5000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!form.isVisible());
    }

    void iconIsA32PixelDarkRedLetterWithGreyOutline() {
        const QImage icon(QStringLiteral(VANTREL_ICON_DIR "/vantrel.ico"));
        QCOMPARE(icon.size(), QSize(32, 32));
        QSet<QRgb> colours;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                colours.insert(qAlpha(icon.pixel(x, y)) == 0 ? 0u : icon.pixel(x, y) | 0xFF000000u);
        QCOMPARE(colours, (QSet<QRgb>{0u, qRgb(128, 0, 0), qRgb(128, 128, 128)}));
    }
};

std::unique_ptr<QObject> NewTForm1Test() {
    return std::make_unique<TForm1Test>();
}

#include "TForm1Test.moc"
