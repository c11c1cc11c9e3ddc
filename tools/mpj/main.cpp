#include <QCoreApplication>

#include "tools/mpj/mpj.h"

int main(int argc, char** argv) {
    // Image format plugins (JPEG) are found through the application's library paths.
    QCoreApplication app(argc, argv);
    return vc::mpj::Main(argc, argv);
}
