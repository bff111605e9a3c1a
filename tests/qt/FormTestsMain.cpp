// Runs the window's tests, one class per widget, in one program, as QTEST_MAIN runs one class:
// the form's, the memo's and the button's. Test functions named on the command line (NAME or
// NAME:ROW) run in the class that has them, and only those classes run.
#include "FormTest.h"

#include <QApplication>
#include <QMetaMethod>
#include <QMetaObject>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// What QTest runs as a test function: a private slot without parameters, other than the ones
// that prepare and end the tests and their data.
bool IsTestFunction(const QMetaMethod& method) {
    const QByteArray name = method.name();
    return method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private &&
           method.parameterCount() == 0 && !name.endsWith("_data") && name != "init" &&
           name != "cleanup" && name != "initTestCase" && name != "cleanupTestCase";
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(NewTForm1Test());
    tests.push_back(NewTMemoTest());
    tests.push_back(NewTSpeedButtonTest());
    const auto has = [](const QObject& test, const QString& function) {
        const QByteArray signature = function.section(u':', 0, 0).toUtf8() + "()";
        return test.metaObject()->indexOfMethod(signature.constData()) >= 0;
    };
    QStringList options, functions;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const bool named = std::any_of(tests.begin(), tests.end(),
                                       [&](const auto& test) { return has(*test, argument); });
        (named ? functions : options).push_back(argument);
    }
    // Listed here, as QTest::qExec would list them and then end the program.
    if (options.contains(QStringLiteral("-functions"))) {
        for (const auto& test : tests)
            for (int i = 0; i < test->metaObject()->methodCount(); ++i)
                if (const QMetaMethod method = test->metaObject()->method(i);
                    IsTestFunction(method))
                    std::printf("%s()\n", method.name().constData());
        return 0;
    }
    int status = 0;
    for (const auto& test : tests) {
        QStringList arguments{QString::fromLocal8Bit(argv[0])};
        arguments += options;
        for (const QString& function : functions)
            if (has(*test, function))
                arguments.push_back(function);
        if (functions.isEmpty() || arguments.size() > options.size() + 1)
            status |= QTest::qExec(test.get(), arguments);
    }
    return status;
}
