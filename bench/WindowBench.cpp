// Pastes a 100,000-line list into the window's memo and times a press of the button until the
// range file is written, next to "vantrel-cli build" of the same list, best of a few runs each.
//   vantrel-window-bench [LINES]
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int Runs = 5;

qint64 BestOf(const std::function<void()>& run) {
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString lines = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("100000");
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());

    QProcess generator;
    generator.setStandardOutputFile(QStringLiteral("list.txt"));
    generator.start(QStringLiteral(VANTREL_GENLIST), {lines});
    if (!generator.waitForFinished(-1) || generator.exitCode() != 0)
        return 1;
    QFile listFile(QStringLiteral("list.txt"));
    if (!listFile.open(QIODevice::ReadOnly))
        return 1;
    const QString list = QString::fromUtf8(listFile.readAll());

    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    form.Memo1->insertPlainText(list);
    const QPoint button = form.SpeedButton1->mapTo(&form, form.SpeedButton1->rect().center());
    const qint64 window =
        BestOf([&] { QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, button); });
    const qint64 windowSize = QFileInfo(QStringLiteral("iprange.ipr")).size();

    const qint64 cli = BestOf([] {
        QProcess::execute(QStringLiteral(VANTREL_CLI),
                          {QStringLiteral("build"), QStringLiteral("-o"), QStringLiteral("cli.ipr"),
                           QStringLiteral("list.txt")});
    });
    if (QFileInfo(QStringLiteral("cli.ipr")).size() != windowSize || windowSize < 6)
        return 1;

    std::printf("lines:             %s\n", qPrintable(lines));
    std::printf("window press:      %.1f ms (best of %d)\n", double(window) / 1e6, Runs);
    std::printf("vantrel-cli build: %.1f ms (best of %d)\n", double(cli) / 1e6, Runs);
    std::printf("ratio:             %.2f\n", double(window) / double(cli));
    return 0;
}
