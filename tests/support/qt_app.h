// One QApplication for a whole GUI test program (fonts, images with text, widgets).
// GoogleTest's own main() runs the tests, so the application is made on first use and
// lives until the process exits. Tests run with QT_QPA_PLATFORM=offscreen.
#pragma once

#include <QApplication>
#include <QString>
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

} // namespace vc::test

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
