// Pastes a range list into the Qt window as a person does, through the X clipboard, and reports
// how long each step keeps the window busy and how much memory the process holds after it: the
// clipboard's transfer alone, a paste into the fresh window, its Undo and Redo, cycles of select
// all, paste and press, the press next to "vantrel-cli build" of the same list, select all
// and Delete, and pastes that keep part of the text (over two of three lines, at the end). Needs an
// X display (bench/window.sh starts Xvfb); a second process of this program owns the clipboard, as
// the program the list was copied from would.
//   vantrel-window-bench LIST [CYCLES]
//
// With --long-lines it measures single long lines instead: a 10 MB line pasted and pressed, to
// the error box; the process's processor time while the window idles with a 1 MB line, and keys
// typed at that line's end; the error box for a bad line of 20 KB, against the screen's work area.
//   vantrel-window-bench --long-lines [BYTES...]   (default 10000000 1000000 20000)
#include "Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <sys/resource.h>

namespace {

constexpr int PressRuns = 5;

// The process's resident memory now and at its highest since the last ResetPeak, in MiB.
double StatusMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toDouble() /
                   1024;
    return -1;
}

double ResidentMiB() {
    return StatusMiB("VmRSS:");
}

double PeakMiB() {
    return StatusMiB("VmHWM:");
}

void ResetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Runs a step and lets the window handle everything it queued (layout, painting), so that the
// time ends when the window would take the next key. Prints time, memory after and peak.
double Step(const QByteArray& name, const std::function<void()>& step) {
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    step();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%-34s %8.0f ms   holds %6.0f MiB   peak %6.0f MiB\n", name.constData(), ms,
                ResidentMiB(), PeakMiB());
    std::fflush(stdout);
    return ms;
}

double BestOf(int runs, const std::function<void()>& run) {
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed());
    }
    return double(best) / 1e6;
}

// The clipboard's owner: holds the list until the benchmark ends it.
int OwnClipboard(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QFile list(QString::fromLocal8Bit(argv[2]));
    if (!list.open(QIODevice::ReadOnly))
        return 1;
    QGuiApplication::clipboard()->setText(QString::fromUtf8(list.readAll()));
    std::puts("ready");
    std::fflush(stdout);
    return QGuiApplication::exec();
}

QByteArray ReadFile(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Processor time the process has used, user and system, in seconds.
double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A text of many ranges on one line, as a person might paste a list whose line breaks were lost:
// the repeated "1.2.3.4-1.2.3.5 " cut at `bytes`.
QByteArray LongLine(qsizetype bytes) {
    const QByteArray unit("1.2.3.4-1.2.3.5 ");
    return unit.repeated(bytes / unit.size() + 1).left(bytes);
}

// Presses the button and measures how long the error box takes to show, then closes it and
// prints its size next to the screen's work area.
void PressUntilTheBox(TForm1& form, const QByteArray& name) {
    QElapsedTimer timer;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const QRect frame = box->frameGeometry();
        const QRect area = box->screen()->availableGeometry();
        std::printf("%-34s %8.0f ms   box %d x %d at (%d, %d), work area %d x %d: %s\n",
                    name.constData(), ms, frame.width(), frame.height(), frame.x(), frame.y(),
                    area.width(), area.height(), area.contains(frame) ? "inside" : "OUTSIDE");
        std::fflush(stdout);
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(5);
    timer.start();
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                      form.SpeedButton1->mapTo(&form, form.SpeedButton1->rect().center()));
}

// A line in the clipboard's owner, pasted into the empty window.
void PasteLine(TForm1& form, const QString& file, const QByteArray& name) {
    QProcess owner;
    owner.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--own-clipboard"), file});
    if (!owner.waitForReadyRead(60000))
        return;
    form.Memo1->clear();
    (void)QGuiApplication::clipboard()->text();
    Step(name, [&] { QTest::keyClick(form.windowHandle(), Qt::Key_V, Qt::ControlModifier); });
    Step("then one key typed", [&] { QTest::keyClick(form.windowHandle(), Qt::Key_End); });
    owner.terminate();
    owner.waitForFinished();
}

// The processor time the window takes while it waits for input, its cursor blinking.
void Idle(const char* name) {
    constexpr int seconds = 10;
    const double before = ProcessorSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("%-34s %8.2f %% of a core over %d s\n", name,
                100 * (ProcessorSeconds() - before) / seconds, seconds);
}

int LongLines(const QList<qsizetype>& sizes) {
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    TForm1 form;
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        return 1;
    Idle("idle, empty window");
    for (const qsizetype bytes : sizes) {
        QFile file(QStringLiteral("line-%1.txt").arg(bytes));
        if (!file.open(QIODevice::WriteOnly) || file.write(LongLine(bytes)) != bytes)
            return 1;
        file.close();
        const QByteArray size = QByteArray::number(bytes / 1000) + " KB line";
        PasteLine(form, QFileInfo(file).absoluteFilePath(), "paste a " + size);
        if (form.Memo1->Utf8Text() != LongLine(bytes)) {
            std::fputs("vantrel-window-bench: the memo does not hold the line\n", stderr);
            return 1;
        }
        if (bytes == 1'000'000) {
            Idle("idle with the line");
            constexpr int keys = 100;
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < keys; ++i) {
                QTest::keyClick(form.windowHandle(), Qt::Key_1);
                QCoreApplication::processEvents();
            }
            std::printf("%-34s %8.2f ms a key (%d keys)\n", "typing at the line's end",
                        double(timer.nsecsElapsed()) / 1e6 / keys, keys);
        }
        PressUntilTheBox(form, "press, to the error box");
    }
    std::printf("%-34s %8.0f MiB\n", "peak memory", PeakMiB());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--own-clipboard") == 0)
        return OwnClipboard(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--long-lines") == 0) {
        QApplication application(argc, argv);
        QList<qsizetype> sizes;
        for (int i = 2; i < argc; ++i)
            sizes.push_back(std::atoll(argv[i]));
        return LongLines(sizes.isEmpty() ? QList<qsizetype>{10'000'000, 1'000'000, 20'000} : sizes);
    }
    if (argc < 2) {
        std::fputs("usage: vantrel-window-bench LIST [CYCLES] | --long-lines\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    const QString list = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());

    QProcess owner;
    owner.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--own-clipboard"), list});
    if (!owner.waitForReadyRead(60000)) {
        std::fputs("vantrel-window-bench: the clipboard's owner did not start\n", stderr);
        return 1;
    }

    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QCoreApplication::processEvents();
    QWindow* const window = form.windowHandle();
    const QPoint button = form.SpeedButton1->mapTo(&form, form.SpeedButton1->rect().center());
    const auto press = [&] {
        QTest::mouseClick(window, Qt::LeftButton, {}, button);
    };
    const auto selectAll = [&] {
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    };
    const auto paste = [&] {
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    };

    {
        const QByteArray text = ReadFile(list);
        std::printf("list: %s, %lld lines, %lld bytes\n", qPrintable(QFileInfo(list).fileName()),
                    qlonglong(text.count('\n')), qlonglong(text.size()));
    }
    Step("the clipboard's text alone", [] { (void)QGuiApplication::clipboard()->text(); });
    const double fresh = ResidentMiB();
    std::printf("%-34s %8s      holds %6.0f MiB\n", "fresh window", "", fresh);
    Step("paste into the empty window", paste);
    Step("undo (Ctrl+Z)", [&] { QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier); });
    if (!form.Memo1->document()->isEmpty()) {
        std::fputs("vantrel-window-bench: undo did not empty the memo\n", stderr);
        return 1;
    }
    Step("redo (Ctrl+Shift+Z)",
         [&] { QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); });
    double firstCycle = 0;
    double lastCycle = 0;
    for (int i = 1; i <= cycles; ++i) {
        const QByteArray number = QByteArray::number(i);
        Step("select all #" + number, selectAll);
        Step("paste #" + number, paste);
        Step("press #" + number, press);
        (i == 1 ? firstCycle : lastCycle) = ResidentMiB();
    }
    if (form.Memo1->Utf8Text() != ReadFile(list)) {
        std::fputs("vantrel-window-bench: the memo does not hold the list\n", stderr);
        return 1;
    }

    const double windowPress = BestOf(PressRuns, press);
    const double cliBuild = BestOf(PressRuns, [&] {
        QProcess::execute(
            QStringLiteral(VANTREL_CLI),
            {QStringLiteral("build"), QStringLiteral("-o"), QStringLiteral("cli.ipr"), list});
    });
    if (ReadFile(QStringLiteral("iprange.ipr")) != ReadFile(QStringLiteral("cli.ipr"))) {
        std::fputs("vantrel-window-bench: the window and vantrel-cli wrote different files\n",
                   stderr);
        return 1;
    }

    Step("select all", selectAll);
    Step("Delete", [&] { QTest::keyClick(window, Qt::Key_Delete); });
    const double emptied = ResidentMiB();

    // Pastes that keep part of the text: over the first two of three typed lines, then at the
    // end of the text.
    const QString lastLine = QStringLiteral("10.0.0.3-10.0.0.3");
    for (const char* line : {"10.0.0.1-10.0.0.1", "10.0.0.2-10.0.0.2"}) {
        QTest::keyClicks(form.Memo1, QString::fromLatin1(line));
        QTest::keyClick(window, Qt::Key_Return);
    }
    QTest::keyClicks(form.Memo1, lastLine);
    QTest::keyClick(window, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Down, Qt::ShiftModifier);
    Step("paste over two of three lines", paste);
    if (form.Memo1->Utf8Text() != ReadFile(list) + lastLine.toUtf8()) {
        std::fputs("vantrel-window-bench: the paste over two lines went wrong\n", stderr);
        return 1;
    }
    Step("undo (Ctrl+Z)", [&] { QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier); });
    Step("paste at the end of the text", paste);
    Step("select all", selectAll);
    Step("Delete", [&] { QTest::keyClick(window, Qt::Key_Delete); });
    const double emptiedAgain = ResidentMiB();

    std::printf("window press:      %.0f ms (best of %d)\n", windowPress, PressRuns);
    std::printf("vantrel-cli build: %.0f ms (best of %d)\n", cliBuild, PressRuns);
    std::printf("press ratio:       %.2f\n", windowPress / cliBuild);
    if (cycles > 1)
        std::printf("last cycle / first cycle memory: %.2f\n", lastCycle / firstCycle);
    std::printf("emptied window - fresh window: %.0f MiB; after the pastes that keep part of "
                "the text: %.0f MiB\n",
                emptied - fresh, emptiedAgain - fresh);
    owner.terminate();
    owner.waitForFinished();
    return 0;
}
