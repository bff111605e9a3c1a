// The window tests' fixture and the message box closer.
#include "FormTest.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>

MessageBoxCloser::MessageBoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            auto* const label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            int widestRun = 0;
            for (const QString& run :
                 box->text().split(QRegularExpression(QStringLiteral("[ \n]"))))
                widestRun = std::max(widestRun, label->fontMetrics().horizontalAdvance(run));
            shown_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                              box->windowModality(), box->frameGeometry(),
                              box->screen()->availableGeometry(), label->grab().toImage(),
                              widestRun, label->contentsRect().width()});
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer_.start(10);
}

QPoint ButtonCentre(const TForm1& form) {
    return form.SpeedButton1->mapTo(&form, form.SpeedButton1->rect().center());
}

void FormTest::init() {
    QVERIFY(dir_.isValid());
    oldCurrent_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    QFile::remove(QStringLiteral("iprange.ipr"));
}

void FormTest::cleanup() {
    QDir::setCurrent(oldCurrent_);
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}
