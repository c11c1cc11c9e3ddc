// One QApplication for a whole GUI test program (fonts, images with text, widgets).
// GoogleTest's own main() runs the tests, so the application is made on first use and
// lives until the process exits. Tests run with QT_QPA_PLATFORM=offscreen.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <ostream>

namespace vc::test {

inline QApplication& EnsureQtApp() {
    static int argc = 1;
    static char name[] = "vc-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down during static destruction is not safe.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until cond holds or the deadline passes, and says which. Use it as
// ASSERT_TRUE(test::Eventually(...)): Qt's QTRY_ macros report to QTest, so under
// GoogleTest a timeout there would end the test early and silently, as a pass.
template <class Cond> bool Eventually(Cond cond, int deadlineMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > deadlineMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace vc::test

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
