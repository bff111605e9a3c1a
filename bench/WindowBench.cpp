// Times a paste of a 100,000-line list into the window's memo until the window is idle again,
// and a press of the button until the range file is written, next to "vantrel-cli build" of the
// same list, best of a few runs each.
//   vantrel-window-bench [LINES]
#include "Unit1.h"

#include <QApplication>
#include <QClipboard>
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

// prepare runs before each run, untimed.
qint64 BestOf(
    const std::function<void()>& run, const std::function<void()>& prepare = [] {}) {
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < Runs; ++i) {
        prepare();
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
    QApplication::clipboard()->setText(list);
    // As Ctrl+V or the memo's menu pastes, until every event it caused has been handled.
    const qint64 paste = BestOf(
        [&] {
            form.Memo1->paste();
            QApplication::processEvents();
        },
        [&] {
            form.Memo1->clear();
            QApplication::processEvents();
        });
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
    std::printf("window paste:      %.1f ms until idle (best of %d)\n", double(paste) / 1e6, Runs);
    std::printf("window press:      %.1f ms (best of %d)\n", double(window) / 1e6, Runs);
    std::printf("vantrel-cli build: %.1f ms (best of %d)\n", double(cli) / 1e6, Runs);
    std::printf("ratio:             %.2f\n", double(window) / double(cli));
    return 0;
}
