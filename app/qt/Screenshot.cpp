// vantrel-screenshot FILE.png: renders the main window with a few typed ranges into a picture,
// for the README. Run through tools/screenshot.sh.
#include "Unit1.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: vantrel-screenshot FILE.png\n", stderr);
        return 2;
    }
    TForm1 form;
    form.Memo1->setPlainText(QStringLiteral("192.168.0.1-192.168.0.254\n"
                                            "10.0.0.1-10.0.255.255\n"
                                            "172.16.0.1-172.31.255.254\n"));
    form.show();
    QApplication::processEvents();
    return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
