#include <QCoreApplication>

#include "platform/program_version.h"
#include "tools/mpj/mpj.h"

int main(int argc, char** argv) {
    // Image format plugins (JPEG) are found through the application's library paths.
    QCoreApplication app(argc, argv);
    return vc::mpj::Main(argc, argv, vc::PrintVersion);
}
