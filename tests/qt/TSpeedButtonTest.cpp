// The button: which presses count, how it shows its state, and a double click.
#include "FormTest.h"

#include <QPalette>
#include <QSignalSpy>

namespace {

// Twenty pixels above the button's centre, the point the tests use as off the button: a press
// dragged here must leave the button not down.
QPoint AboveButton(const TForm1& form) {
    return ButtonCentre(form) - QPoint(0, 20);
}

} // namespace

// Each test builds and shows its own TForm1, then drives SpeedButton1 with synthetic mouse events
// and counts its clicked signal with a QSignalSpy.
class TSpeedButtonTest : public FormTest {
    Q_OBJECT

private slots:
    // Three presses that must not count: a left press dragged off before release, and right or
    // middle presses released where they began.
    void pressThatDoesNotCountRunsNothing_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("moveOff");
        QTest::newRow("left, moved off before release") << Qt::LeftButton << true;
        QTest::newRow("right click") << Qt::RightButton << false;
        QTest::newRow("middle click") << Qt::MiddleButton << false;
    }

    // None of these presses may emit clicked, and no iprange.ipr file may appear.
    void pressThatDoesNotCountRunsNothing() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, moveOff);
        TForm1 form;
        Show(form);
        QSignalSpy clicks(form.SpeedButton1, &QAbstractButton::clicked);
        const QPoint release = moveOff ? AboveButton(form) : ButtonCentre(form);
        // The press always lands on the button's centre; only the release point varies from row to
        // row.
        QTest::mousePress(form.windowHandle(), button, {}, ButtonCentre(form));
        if (moveOff) {
            QTest::mouseMove(form.windowHandle(), release);
            // Dragging off while held must clear the down state before any release happens.
            QVERIFY(!form.SpeedButton1->isDown());
        }
        QTest::mouseRelease(form.windowHandle(), button, {}, release);
        QCOMPARE(clicks.size(), 0);
        QVERIFY(!QFile::exists(QStringLiteral("iprange.ipr")));
    }

    // Each row gives the palette role expected in the button's top-left pixel and how far the
    // caption moves from where it rests.
    void buttonShowsItsState_data() {
        QTest::addColumn<bool>("pointerOver");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QPalette::ColorRole>("corner");
        QTest::addColumn<QPoint>("captionShift");
        QTest::newRow("at rest: no frame") << false << false << QPalette::Button << QPoint();
        QTest::newRow("pointer over: raised") << true << false << QPalette::Light << QPoint();
        QTest::newRow("held on it: sunken, caption moved")
            << true << true << QPalette::Dark << QPoint(1, 1);
        QTest::newRow("held, pointer off: raised") << false << true << QPalette::Light << QPoint();
    }

    // The frame shows in the button's top-left pixel; the caption's position shows in where its
    // first dark pixel is.
    void buttonShowsItsState() {
        QFETCH(bool, pointerOver);
        QFETCH(bool, held);
        QFETCH(QPalette::ColorRole, corner);
        QFETCH(QPoint, captionShift);
        TForm1 form;
        Show(form);
        // Grabs the button inset by one pixel on each side, so the frame is left out, and scans
        // column by column from the left, top to bottom within each column, for the first pixel
        // with grey below 100; it returns (-1, -1) if there is none. When the button is sunken the
        // caption moves by (1, 1), so this point moves by (1, 1) too.
        const auto firstTextPixel = [&form] {
            const QImage image =
                form.grab(form.SpeedButton1->geometry().adjusted(1, 1, -1, -1)).toImage();
            for (int x = 0; x < image.width(); ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (qGray(image.pixel(x, y)) < 100)
                        return QPoint(x, y);
            return QPoint(-1, -1);
        };
        // Taken before any pointer motion, while the button is at rest.
        const QPoint restingCaption = firstTextPixel();
        // Without a button held, the pointer moves as the cursor does, which brings enter and
        // leave events with it.
        QTest::mouseMove(&form, pointerOver && !held ? ButtonCentre(form) : AboveButton(form));
        // With a button held, the press goes to the centre and the move then either stays there or
        // leaves the button.
        if (held) {
            QTest::mousePress(form.windowHandle(), Qt::LeftButton, {}, ButtonCentre(form));
            QTest::mouseMove(form.windowHandle(),
                             pointerOver ? ButtonCentre(form) : AboveButton(form));
        }

        const QImage image = form.grab(form.SpeedButton1->geometry()).toImage();
        // The expected colour is read from the form's own palette, not hard-coded.
        QCOMPARE(image.pixel(0, 0), form.palette().color(corner).rgb());
        QCOMPARE(firstTextPixel(), restingCaption + captionShift);
        // Releasing off the button ends the press without counting it as a click.
        if (held)
            QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, {}, AboveButton(form));
    }

    // A double click counts as two clicks, and afterwards the file matches the one-record sample,
    // exactly what a single press writes.
    void doubleClickWritesTwice() {
        TForm1 form;
        Show(form);
        form.Memo1->insertPlainText(QStringLiteral("192.168.0.1-192.168.0.254"));
        QSignalSpy clicks(form.SpeedButton1, &QAbstractButton::clicked);
        QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, ButtonCentre(form));
        QCOMPARE(clicks.size(), 2);
        QCOMPARE(RangeFile(), OneRecordFile);
    }
};

// Creates a fresh test object and hands it over as a QObject.
std::unique_ptr<QObject> NewTSpeedButtonTest() {
    return std::make_unique<TSpeedButtonTest>();
}

#include "TSpeedButtonTest.moc"
